// SPDX-License-Identifier: MIT
// The few things both tools need from the system beyond the C++ standard
// library, one function each. platform_posix.cpp holds the POSIX form of
// each, platform_windows.cpp the Windows form; the build compiles one, and
// beside it the huge pages of platform_linux.cpp or none. What the tools
// make of these calls is tool_run's own (files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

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

// A write into a pipe whose reader has gone (`rs_extract | head -1`) then
// fails like any other write: the report is lost, but the run does all its
// work instead of ending half way. Nothing on Windows, where no signal comes.
void ignore_broken_pipe_signal();

bool standard_output_is_console();

// Whether standard input is the console (a terminal on POSIX): then a key
// the person presses reaches the program.
bool standard_input_is_console();

// How many processes share the program's console, itself included: 1 when
// the console was opened for the program alone, as File Explorer opens one
// for a double-clicked program. 0 when the program has none, and on POSIX,
// where no console counts its processes.
int console_process_count();

// Whether the program runs under wine on another system, not on Windows
// itself: wine's ntdll exports wine_get_version. False on POSIX.
bool runs_under_wine();

// Whether the program's console has a window that shows on the screen.
// False when it has none, and on POSIX.
bool console_window_is_visible();

// How a system's folders find a file by its name. POSIX compares names as
// they are, so "img002.tga." is another file than img002.tga. Windows
// ignores case: opening img003.tga reads IMG003.TGA, unless the folder is
// case-sensitive (wine on Linux, or a folder with case sensitivity turned
// on) and also holds img003.tga, which is then the one read.
enum class NameSystem { posix, windows };

// This system's way.
NameSystem folder_name_system();

// What makes one file the same file, whichever name or handle reaches it:
// the device and the inode number (POSIX), or the volume serial number and
// the file index (Windows).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What opening an existing file came to, a closed set: every use switches
// over it.
enum class OpenOutcome {
    opened,
    absent,       // the name reaches no file: no entry has it, no folder on the
                  // way, or a link that has it points nowhere
    not_regular,  // a folder, a FIFO, a device, a link in a loop or the like
    failed,       // a file that could not be opened: this user may not read it,
                  // another program holds it, no descriptor is left, a failing
                  // device, or any other cause
};

struct OpenedFile {
    std::FILE* stream = nullptr;  // open while outcome is opened
    OpenOutcome outcome = OpenOutcome::failed;
    FileIdentity identity;   // of the opened file
    std::int64_t size = 0;   // its length in bytes when it was opened
    std::int64_t links = 0;  // its names (hard links) when it was opened
};

// Opens an existing file in binary mode for reading ("rb") or for reading and
// writing ("rb+"), never creating or truncating it, and links are followed.
// Nothing waits: a FIFO or a device that would block the open or the reads is
// closed again and reported as not_regular. A failed open is told by the
// system's error and, where that does not say, by what stands at the name.
OpenedFile open_existing_file(const char* name, bool for_update);

// A file opened for reading through the system's own calls, with no stream
// on it (setting one up costs calls of its own): a descriptor on POSIX, a
// handle on Windows.
struct ReadableFile {
    std::intptr_t handle = -1;
    OpenOutcome outcome = OpenOutcome::failed;  // handle is open while opened
    std::int64_t size = 0;                      // its length in bytes when it was opened
};

// Opens an existing file for reading as open_existing_file does: links are
// followed, nothing waits, a FIFO or a device is closed again and reported
// as not_regular, and a failure is told as there.
ReadableFile open_file_to_read(const char* name);

// Reads into `bytes` until `size` bytes are in, the file ends or a read
// fails, and gives how many are in.
std::size_t read_file(const ReadableFile& file, std::uint8_t* bytes, std::size_t size);

void close_file(const ReadableFile& file);

// The two ways of opening the name of an image file that is to be written:
// each reaches only what it can open, and sends the other kind of name on
// (open_file_to_write, tool_run/files.h, tries them in turn).
enum class WriteWay {
    create_new,     // a new file, made only where the name is free
    open_existing,  // the entry that stands there, neither followed nor truncated
};

// What stood at the name, a closed set: every use switches over it.
enum class CreateOutcome {
    created,     // a new file, made now, open to write
    opened,      // a regular file of one name, not the archive, open to read and write
    unreadable,  // such a file that this user may write but not read: not opened
    read_only,   // a file that this user may not write: not opened
    not_plain,   // a link of any kind, a folder, any other entry that is not a
                 // regular file, a file with more than one name (a hard link),
                 // or the archive: not opened
    failed,      // neither made nor opened, whatever the cause
};

// A file opened for writing through the system's own calls, with no stream
// on it (putting one on costs a call and an allocation of its own): a
// descriptor on POSIX, a handle on Windows.
struct CreatedFile {
    std::intptr_t handle = -1;  // open while outcome is created or opened
    CreateOutcome outcome = CreateOutcome::failed;
    WriteWay way = WriteWay::create_new;  // the way that reached the name
    std::int64_t size = 0;                // of an opened file, when it was opened
    FileIdentity identity;                // of an opened file
};

// The way create_new: a new file at `name`, made only where no entry stands,
// a link included, open to write (created, with its handle set in `file`).
// Nothing when the name is taken; failed when it cannot be made otherwise.
std::optional<CreateOutcome> create_new_file(const char* name, CreatedFile& file);

// The way open_existing: the entry that stands at `name`, opened to read and
// write in binary mode without being followed or truncated, and without
// waiting (a FIFO or a device cannot hold the run), then checked through its
// handle, so that nothing can be swapped in between. A regular file of one
// name that this user may read and write, other than `archive`, is opened,
// with its handle, size and identity set in `file`; anything else is left
// closed, with its kind (unreadable, read_only, not_plain), or failed.
// Nothing when no entry has the name.
std::optional<CreateOutcome> open_existing_entry(const char* name, const FileIdentity& archive,
                                                 CreatedFile& file);

// Cuts the file, or lengthens it with zeros, to `length` bytes; false when
// that failed.
bool cut_created_file(const CreatedFile& file, std::int64_t length);

// Closes the file; false when the close reports a failure (of a write that
// the system had held back, for one). The handle is gone either way.
bool close_created_file(const CreatedFile& file);

// The two standard streams that the tools write to.
enum class OutputStream { output, error };

// Whether `stream` writes into `file`: false for a console, a pipe, a
// device, another file, or when it cannot be learnt.
bool stream_is_file(OutputStream stream, const FileIdentity& file);

enum class EntryLookup {
    present,  // an entry of any kind, a link that points nowhere too
    absent,   // the system says that there is no such entry
    unknown,  // the name could not be looked up (no permission, a failed device)
};

// Whether the folder holds an entry of this name: a file, a folder, or a link
// of any kind, even one that points nowhere. Needs no file descriptor. On
// Windows the system's own look-up ignores case, so any capitals of the name
// count.
EntryLookup look_up_entry(const char* name);

enum class NameReaches {
    file,     // a file, whose identity is known
    nothing,  // the system says that no file has this name now
    unknown,  // the name could not be looked up (no permission, a failed device)
};

struct NameIdentity {
    NameReaches reaches = NameReaches::unknown;
    FileIdentity identity;  // of the file, when reaches is file
};

// What `name` reaches now. A name that cannot be looked up is not taken for
// one that reaches no file: only the system's word that there is no such
// file, or no such folder on the way, makes it nothing.
NameIdentity identity_of_name(const char* name);

// Writes everything that the system holds for the file out to the storage
// device. The stream must hold nothing unwritten itself.
bool flush_to_device(std::FILE* file);

// Reads up to `size` bytes at `offset` of the file that `stream` is open on,
// through its own descriptor or handle, not through the stream, which must
// hold nothing unread or unwritten (an unbuffered one). Gives how many came,
// 0 at the file's end, or -1 when the read failed.
std::int64_t read_stream_at(std::FILE* stream, std::int64_t offset, std::uint8_t* bytes,
                            std::size_t size);

// A new, empty file at `name`, open to write (created), or failed. Whatever
// stands at the name first, a file that a stopped run left or a link of any
// kind, is removed, and the file is made only where no entry stands then, so
// that nothing is written through a link.
CreatedFile create_file_anew(const char* name);

// Writes `size` bytes at `offset`, whatever was read; gives how many were
// written, all of them unless a write failed.
std::size_t write_created_file_at(const CreatedFile& file, std::int64_t offset,
                                  const std::uint8_t* bytes, std::size_t size);

// Writes everything that the system holds for the file out to the storage
// device; false when that failed.
bool flush_created_file(const CreatedFile& file);

enum class RenameOutcome {
    renamed,  // `to` names the file, and `from` was removed
    taken,    // an entry of any kind stood at `to`: nothing changed
    failed,   // anything else: `from` may still stand
};

// Gives the file at `from` the name `to`, only where no entry has that name:
// nothing that stands there is ever replaced (on POSIX a second name is made
// and the first removed; on Windows the move is written through to the
// device before it returns).
RenameOutcome rename_without_replacing(const char* from, const char* to);

// Removes the entry `name`, a link itself rather than what it leads to;
// false when it could not be removed.
bool remove_entry(const char* name);

// One entry of a folder as its listing gives it: the name as the system
// holds it, as bytes (POSIX) or as UTF-16 units (Windows; `bytes` is then
// empty, and `units` is on POSIX), and whether it is a folder or a link to
// one. The views last until the next entry.
struct FolderEntryName {
    std::string_view bytes;
    std::wstring_view units;
    bool folder = false;
};

using FolderEntryVisitor = void (*)(const FolderEntryName& entry, void* context);

// Calls `visit` with each entry of `folder` but "." and "..", in the order
// the system lists them, with no allocation for an entry: a folder of a
// thousand picture files costs about what the system's own listing costs.
// False when the folder could not be listed to its end.
bool list_folder(const char* folder, FolderEntryVisitor visit, void* context);

// Text as the system holds it: bytes (POSIX) or UTF-16 units (Windows); the
// other view is empty.
struct SystemText {
    std::string_view bytes;
    std::wstring_view units;
};

// The arguments that the program was started with, after its own name, as
// the system gives them: main's on POSIX; on Windows those of the program's
// UTF-16 command line, so that a path of any characters comes whole. `argc`
// and `argv` are main's.
struct ProgramArguments {
    int count = 0;
    SystemText first;  // the first of them, when there is one
};
ProgramArguments program_arguments(int argc, char** argv);

// Whether `path` names an existing regular file, links followed: not a
// folder, a FIFO or a device.
bool names_regular_file(SystemText path);

// Makes `folder` the working folder; an empty one leaves it as it is.
bool change_working_folder(SystemText folder);

// The working folder's full path as the system gives it: bytes (POSIX) or
// UTF-16 units (Windows). `known` is false when it cannot be learnt.
struct WorkingFolder {
    std::string bytes;
    std::wstring units;
    bool known = false;
};
WorkingFolder working_folder();

// Before a read of `coming` bytes into the start of `buffer` (`size` bytes,
// aligned to kHugePageAlignment, tool_run/huge_pages.h), asks the system to
// back with huge pages each of its whole huge pages that the read fills at
// least half of: one fault then brings in a huge page instead of one for
// each plain page. A huge page filled less than half costs more to clear
// than its faults would have taken, and memory that nothing uses, so it is
// not asked for; when no page is, the buffer is asked to stay on plain
// pages, which a system set to give huge pages unasked would otherwise give
// it. One system call, where the system gives huge pages to a program that
// asks (platform_linux.cpp); where it refuses, the pages stay as they would
// have been and nothing else changes. Nothing elsewhere
// (platform_no_huge_pages.cpp).
void ask_for_huge_pages(void* buffer, std::size_t size, std::int64_t coming);

}  // namespace rs
