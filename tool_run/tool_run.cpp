// SPDX-License-Identifier: MIT
#include "tool_run/tool_run.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "archive_format/archive_image.h"
#include "tool_run/build_version.h"
#include "tool_run/messages.h"
#include "tool_run/platform.h"
#include "tool_run/printed_name.h"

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

namespace {

unsigned lower_unit(unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

template <typename Char>
std::optional<std::size_t> archive_folder_length(std::basic_string_view<Char> path,
                                                 NameSystem system) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(path[i]));
        bool separator = c == '/';
        switch (system) {
            case NameSystem::posix:
                break;
            case NameSystem::windows:
                separator = separator || c == '\\' || c == ':';
                break;
        }
        if (separator) {
            start = i + 1;
        }
    }
    const std::basic_string_view<Char> last = path.substr(start);
    const std::string_view name = kArchiveFileName;
    if (last.size() != name.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Units of a wide string compared as values: wchar_t may be signed.
        const auto got = static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(last[i]));
        const auto wanted = static_cast<unsigned>(static_cast<unsigned char>(name[i]));
        bool same = got == wanted;
        switch (system) {
            case NameSystem::posix:
                break;
            case NameSystem::windows:
                same = lower_unit(got) == lower_unit(wanted);
                break;
        }
        if (!same) {
            return std::nullopt;
        }
    }
    return start;
}

// The first `length` characters of a path.
SystemText path_prefix(SystemText path, std::size_t length) {
    return {path.bytes.substr(0, std::min(length, path.bytes.size())),
            path.units.substr(0, std::min(length, path.units.size()))};
}

}  // namespace

std::optional<std::size_t> archive_path_folder(SystemText path, NameSystem system) {
    return path.units.empty() ? archive_folder_length(path.bytes, system)
                              : archive_folder_length(path.units, system);
}

bool refuse_arguments(int argc, char** argv, const char* tool) {
    const ProgramArguments arguments = program_arguments(argc, argv);
    if (arguments.count == 0) {
        return false;
    }
    if (arguments.count == 1) {
        const std::optional<std::size_t> folder =
            archive_path_folder(arguments.first, folder_name_system());
        if (folder && names_regular_file(arguments.first) &&
            change_working_folder(path_prefix(arguments.first, *folder))) {
            return false;
        }
    }
    std::printf(kArgumentsRefused.data(), tool);
    return true;
}

namespace {

// list_folder's visitor: the names nearly the archive's, as printed.
void gather_near_name(const FolderEntryName& entry, void* context) {
    const std::string printed =
        entry.units.empty() ? printed_file_name(entry.bytes) : printed_file_name(entry.units);
    if (is_near_archive_name(printed)) {
        static_cast<std::vector<std::string>*>(context)->push_back(printed);
    }
}

}  // namespace

LoadOutcome load_failure_of(OpenOutcome outcome) {
    switch (outcome) {
        case OpenOutcome::opened:
            return LoadOutcome::loaded;
        case OpenOutcome::absent:
            return LoadOutcome::not_found;
        case OpenOutcome::not_regular:
            return LoadOutcome::read_failed;
        case OpenOutcome::failed:
            return LoadOutcome::not_opened;
    }
    return LoadOutcome::not_opened;
}

const char* load_failure_message(LoadOutcome outcome) {
    switch (outcome) {
        case LoadOutcome::not_found:
            return kArchiveNotFound.data();
        case LoadOutcome::not_opened:
            return kArchiveNotOpened.data();
        case LoadOutcome::read_failed:
            return kArchiveNotRead.data();
        case LoadOutcome::loaded:
            break;
    }
    return "";
}

void print_load_failure(LoadOutcome outcome) {
    std::fputs(load_failure_message(outcome), stdout);
    switch (outcome) {
        case LoadOutcome::not_found:
            break;
        case LoadOutcome::loaded:
        case LoadOutcome::not_opened:
        case LoadOutcome::read_failed:
            return;
    }
    // Started from a shortcut or a drop, a tool may well look in another
    // folder than the person thinks.
    const WorkingFolder folder = working_folder();
    if (folder.known) {
        const std::string printed = folder.units.empty() ? printed_file_name(folder.bytes)
                                                         : printed_file_name(folder.units);
        std::printf(kLookedInNote, printed.c_str());
    }
    std::vector<std::string> near;
    // A folder listed in part still names what it found.
    list_folder(".", gather_near_name, &near);
    std::sort(near.begin(), near.end());
    for (const std::string& name : near) {
        std::printf(kNearNameNote.data(), name.c_str());
    }
}

const char* long_archive_note(std::int64_t archive_size) {
    if (archive_size <= kArchiveCapacity) {
        return "";
    }
    static_assert(kArchiveCapacity % (1 << 20) == 0, "the note gives the capacity in whole MiB");
    static char note[sizeof kLongArchiveNote + 20];
    std::snprintf(note, sizeof note, kLongArchiveNote.data(), kArchiveCapacity >> 20,
                  kArchiveCapacity);
    return note;
}

bool refuse_output_into_archive(const FileIdentity& archive, const char* tool) {
    if (!stream_is_file(OutputStream::output, archive)) {
        return false;
    }
    // Standard error: every text that goes to standard output would land in
    // the archive. Where standard error goes there too (">> QV7_rs.bin 2>&1"),
    // no text is shown at all, and the exit code alone tells.
    if (!stream_is_file(OutputStream::error, archive)) {
        std::fprintf(stderr, kOutputIntoArchive.data(), tool);
    }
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
        std::fputs(kPressEnter, stdout);
        std::fflush(stdout);
        // Up to the end of the line: Enter, or the end of input.
        for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
        }
    }
    return console.output_was_closed || !delivered ? 1 : exit_code;
}

}  // namespace rs
