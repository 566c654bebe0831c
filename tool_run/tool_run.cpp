#include "tool_run/tool_run.h"

#include <cstdio>

#include "archive_format/archive_image.h"
#include "tool_run/build_version.h"
#include "tool_run/platform.h"

namespace rs {

std::optional<RunConsole> begin_run() {
    // The release and commit, kept in the program as text for `strings`: one
    // read through volatile, which no optimiser may leave out, needs it there.
    static constexpr char kBuildVersion[] = RS_BUILD_VERSION;
    static_cast<void>(*static_cast<const volatile char*>(kBuildVersion));
    const StandardStreams streams = reopen_closed_standard_streams();
    if (streams == StandardStreams::unusable) {
        return std::nullopt;
    }
    ignore_file_size_limit_signal();
    ignore_broken_pipe_signal();
    RunConsole console;
    console.output_was_closed = streams == StandardStreams::output_was_closed;
    console.output_is_console = standard_output_is_console();
    const ConsoleFacts facts{.input_is_console = standard_input_is_console(),
                             .output_is_console = console.output_is_console,
                             .console_processes = console_process_count(),
                             .under_wine = runs_under_wine(),
                             .window_visible = console_window_is_visible()};
    console.window_of_its_own = runs_in_window_of_its_own(facts);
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

bool refuse_output_into_archive(const FileIdentity& archive, const char* tool) {
    if (!standard_output_is_file(archive)) {
        return false;
    }
    static constexpr auto kRefusal =
        with_archive_name(" goes into ", ": send it elsewhere; nothing was changed\n");
    // Standard error: every text that goes to standard output would land in the archive.
    std::fprintf(stderr, "ERROR: the output of %s%s", tool, kRefusal.data());
    return true;
}

bool runs_in_window_of_its_own(const ConsoleFacts& facts) {
    const bool console_of_its_own =
        facts.input_is_console && facts.output_is_console && facts.console_processes == 1;
    return console_of_its_own && (!facts.under_wine || facts.window_visible);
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
