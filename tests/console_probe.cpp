// SPDX-License-Identifier: MIT
// Writes what the platform layer learns of the console it runs in to
// console_probe.txt in the folder it runs in, as one line:
// "processes=N wine=0|1 visible=0|1 input=0|1 output=0|1". Built for Windows
// and run under wine, it shows the console calls as wine answers them, in
// a terminal or a console window, whatever the console does to its text.
#include <cstdio>

#include "tool_run/platform.h"

int main() {
    std::FILE* const log = std::fopen("console_probe.txt", "wb");
    if (log == nullptr) {
        return 1;
    }
    std::fprintf(log, "processes=%d wine=%d visible=%d input=%d output=%d\n",
                 rs::console_process_count(), rs::runs_under_wine() ? 1 : 0,
                 rs::console_window_is_visible() ? 1 : 0, rs::standard_input_is_console() ? 1 : 0,
                 rs::standard_output_is_console() ? 1 : 0);
    return std::fclose(log) == 0 ? 0 : 1;
}
