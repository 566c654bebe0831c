#include "tool_run/tool_run.h"

#include <cstdio>

#include "archive_format/archive_image.h"
#include "tool_run/platform.h"

namespace rs {

std::optional<RunConsole> begin_run() {
    const StandardStreams streams = reopen_closed_standard_streams();
    if (streams == StandardStreams::unusable) {
        return std::nullopt;
    }
    ignore_file_size_limit_signal();
    RunConsole console;
    console.output_was_closed = streams == StandardStreams::output_was_closed;
    console.output_is_console = standard_output_is_console();
    console.window_of_its_own = runs_in_window_of_its_own(
        standard_input_is_console(), console.output_is_console, console_process_count());
    return console;
}

bool refuse_arguments(int argc, const char* tool) {
    if (argc <= 1) {
        return false;
    }
    static constexpr auto kRefusal =
        with_archive_name(" takes no arguments: run it alone, in the folder that holds ",
                          " (README.txt explains each step); nothing was changed\n");
    std::printf("ERROR: %s%s", tool, kRefusal.data());
    return true;
}

bool runs_in_window_of_its_own(bool input_is_console, bool output_is_console,
                               int console_processes) {
    return input_is_console && output_is_console && console_processes == 1;
}

bool output_lost(const RunConsole& console) {
    std::fflush(stdout);
    return console.output_was_closed || std::ferror(stdout) != 0;
}

int end_run(const RunConsole& console, int exit_code) {
    const bool delivered = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (console.window_of_its_own) {
        std::fputs("\nPress Enter to close this window.\n", stdout);
        std::fflush(stdout);
        // Up to the end of the line: Enter, or the end of input.
        for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
        }
    }
    return console.output_was_closed || !delivered ? 1 : exit_code;
}

}  // namespace rs
