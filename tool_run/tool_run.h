// SPDX-License-Identifier: MIT
// How each tool's run begins and ends, beyond its own work: the standard
// streams are made safe before any file is opened, and the exit code tells
// when the console text could not be delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "archive_format/archive_image.h"

#include "tool_run/platform.h"

namespace rs {

struct RunConsole {
    bool output_was_closed = false;  // standard output was closed at the start
    bool output_is_console = false;  // text shown as it is printed needs a flush
    bool window_of_its_own = false;  // the window closes when the tool ends
};

// What the tool learns of its console at the start.
struct ConsoleFacts {
    bool input_is_console = false;
    bool output_is_console = false;
    int console_processes = 0;    // processes that share the console, the tool included
    bool under_wine = false;      // wine, on another system
    bool window_visible = false;  // the console's window shows on the screen
};

// Whether the tool runs in a console window that was opened for it alone, as
// a double-click in File Explorer opens one: its input and its output are
// the console, and no other process (no shell) shares it. Such a window
// closes the moment the tool ends, so the tool waits for Enter first. Under
// wine, the console that wine gives a program started from a terminal holds
// that program alone too, but its window never shows, and the terminal stays
// open: there only a window that shows is one of its own. On Windows itself
// the window is not asked about: a console in Windows Terminal may report a
// hidden window, and a double-clicked tool must still wait there.
bool runs_in_window_of_its_own(const ConsoleFacts& facts);

// Before the tool opens any file. Nothing when a closed standard stream could
// not be made safe: the tool then ends at once, with exit code 1.
std::optional<RunConsole> begin_run();

// The tools take no command-line arguments but the archive itself, which
// File Explorer hands over, as its full path, to a program that it is
// dropped onto, and starts the program in another folder. When the one
// argument names an existing regular file whose last path component is the
// archive's name (exactly on POSIX, in any capitals on Windows), the tool
// makes that file's folder its working folder and runs as if started there,
// and this gives false. Any other argument (a request for help, another
// file, even an empty one) expects something other than a run over the
// whole folder, which would write every picture again over the edited ones:
// this prints why nothing was done, naming `tool`, and gives true; the tool
// then ends through end_run with exit code 1, before it opens any file. So
// does a folder that cannot be made the working one. `argc` and `argv` are
// main's.
bool refuse_arguments(int argc, char** argv, const char* tool);

// The length of the folder part of `path`, up to and with its last folder
// separator ('/' on POSIX; '\\', '/' or a drive's ':' on Windows), when the
// component after it is the archive's name, compared as `system` compares
// names; nothing otherwise.
std::optional<std::size_t> archive_path_folder(SystemText path, NameSystem system);

// What an archive whose open failed with `outcome` is to the tools: one whose
// name reaches nothing is not found; one that is no regular file cannot be
// read; any other could not be opened. Both tools tell it so.
LoadOutcome load_failure_of(OpenOutcome outcome);

// The console text for a load that failed, the same in both tools.
const char* load_failure_message(LoadOutcome outcome);

// That text, printed. When the archive's name reaches nothing, it also says
// where the archive was looked for, and names each entry of that folder
// whose name is nearly the archive's (is_near_archive_name), in byte order.
void print_load_failure(LoadOutcome outcome);

// The note for an archive longer than kArchiveCapacity, the same in both
// tools; nothing for an archive of `archive_size` bytes that fits.
const char* long_archive_note(std::int64_t archive_size);

// Standard output redirected into the archive (`rs_inject >> QV7_rs.bin`)
// would put the tool's report into it. When standard output is the file
// `archive`, the tool's archive as it opened it, this prints why nothing was
// done on standard error, naming `tool`, unless standard error goes into the
// archive as well, and gives true: the tool then ends
// through end_run with exit code 1, before it writes any file, and with
// nothing written to standard output.
bool refuse_output_into_archive(const FileIdentity& archive, const char* tool);

// Whether console text may not have reached the person: standard output was
// closed at the start, or a write to it has failed. Flushes what is pending
// first, so that the answer covers all text printed so far. A run whose text
// was lost ends neither in rs_extract's OK nor in rs_inject's All OK.
bool output_lost(const RunConsole& console);

// After the tool's last text: flushes standard output and gives the exit
// code, which is 1, whatever `exit_code` says, when standard output was
// closed at the start or a write to it failed. In a window of its own the
// tool then asks for Enter and waits for it (or for the end of input), so
// that the person can read the text before the window closes.
int end_run(const RunConsole& console, int exit_code);

}  // namespace rs
