#include "tool_run/tool_run.h"

#include <cstdio>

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
    return console;
}

bool output_lost(const RunConsole& console) {
    std::fflush(stdout);
    return console.output_was_closed || std::ferror(stdout) != 0;
}

int end_run(const RunConsole& console, int exit_code) {
    const bool delivered = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return console.output_was_closed || !delivered ? 1 : exit_code;
}

}  // namespace rs
