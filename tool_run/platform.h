// The few things both tools need from the system beyond the C++ standard
// library, one function each. platform.cpp holds the POSIX form of each and,
// beside it, the Windows form.
#pragma once

#include <cstdio>

namespace rs {

enum class StandardStreams {
    open,               // all three were open when the tool started
    output_was_closed,  // standard output was closed; it now leads to the null device
    unusable,           // a closed one could not be given the null device
};

// Gives every standard stream (input, output, error) that is closed at the
// start the null device, so that no file the tool opens later can take its
// number and receive console text.
StandardStreams reopen_closed_standard_streams();

// A write past a file size limit then fails like any other write, instead of
// ending the tool with a signal before it can say so.
void ignore_file_size_limit_signal();

bool standard_output_is_console();

// Whether standard input is the console (a terminal on POSIX): then a key
// the person presses reaches the program.
bool standard_input_is_console();

// How many processes share the program's console, itself included: 1 when
// the console was opened for the program alone, as File Explorer opens one
// for a double-clicked program. 0 when the program has none, and on POSIX,
// where no console counts its processes.
int console_process_count();

// Opens `name` for writing in binary mode, creating it or truncating it to
// length 0. A name that is a symbolic link (or, on Windows, any reparse
// point) is never followed: the open fails and nothing is created,
// truncated or written. nullptr when the open failed.
std::FILE* create_file_not_through_links(const char* name);

// Whether the folder holds an entry of this name: a file, a folder, or a link
// of any kind, even one that points nowhere. Needs no file descriptor, and
// answers false only when the system says that there is no such entry.
bool entry_exists(const char* name);

// Writes everything that the system holds for the file out to the storage
// device. The stream must hold nothing unwritten itself.
bool flush_to_device(std::FILE* file);

}  // namespace rs
