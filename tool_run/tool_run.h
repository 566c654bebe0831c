// How each tool's run begins and ends, beyond its own work: the standard
// streams are made safe before any file is opened, and the exit code tells
// when the console text could not be delivered.
#pragma once

#include <optional>

namespace rs {

struct RunConsole {
    bool output_was_closed = false;  // standard output was closed at the start
    bool output_is_console = false;  // text shown as it is printed needs a flush
};

// Before the tool opens any file. Nothing when a closed standard stream could
// not be made safe: the tool then ends at once, with exit code 1.
std::optional<RunConsole> begin_run();

// Whether console text may not have reached the person: standard output was
// closed at the start, or a write to it has failed. Flushes what is pending
// first, so that the answer covers all text printed so far. A run whose text
// was lost ends neither in "OK" nor in "All OK".
bool output_lost(const RunConsole& console);

// After the tool's last text: flushes standard output and gives the exit
// code, which is 1, whatever `exit_code` says, when standard output was
// closed at the start or a write to it failed.
int end_run(const RunConsole& console, int exit_code);

}  // namespace rs
