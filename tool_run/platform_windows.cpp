// SPDX-License-Identifier: MIT
// The platform functions on Windows: handles, the file information that a
// handle gives, and the console's own calls.
#include "tool_run/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace rs {

StandardStreams reopen_closed_standard_streams() {
    StandardStreams result = StandardStreams::open;
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    std::FILE* const streams[] = {stdin, stdout, stderr};
    for (int n = 0; n < 3; ++n) {
        const HANDLE handle = GetStdHandle(ids[n]);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            continue;
        }
        if (std::freopen("NUL", n == 0 ? "r" : "w", streams[n]) == nullptr) {
            return StandardStreams::unusable;
        }
        if (n == 1) {
            result = StandardStreams::output_was_closed;
        }
    }
    return result;
}

void ignore_file_size_limit_signal() {}

void ignore_broken_pipe_signal() {}

namespace {

// Only a console has a console mode.
bool is_console(DWORD standard_handle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standard_handle), &mode) != 0;
}

}  // namespace

NameSystem folder_name_system() { return NameSystem::windows; }

bool standard_output_is_console() { return is_console(STD_OUTPUT_HANDLE); }

bool standard_input_is_console() { return is_console(STD_INPUT_HANDLE); }

int console_process_count() {
    // Room for two: whether the count is 1 is all that is asked. With more
    // processes the call stores none and gives their number.
    DWORD processes[2] = {};
    return static_cast<int>(GetConsoleProcessList(processes, 2));
}

bool runs_under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool console_window_is_visible() {
    const HWND window = GetConsoleWindow();
    return window != nullptr && IsWindowVisible(window) != 0;
}

namespace {

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// A stream on an open handle, which it takes over; nullptr, with the handle
// closed, when it cannot be made.
std::FILE* stream_of(HANDLE handle, int flags, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, mode);
    if (stream == nullptr) {
        _close(fd);
    }
    return stream;
}

// Why the open of `name` failed with `error`: the error tells most causes;
// a folder, which no open of a file reaches, is denied like a file that may
// not be read, and its attributes tell it.
OpenOutcome failed_open(const char* name, DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenOutcome::absent;
        case ERROR_ACCESS_DENIED: {
            const DWORD attributes = GetFileAttributesA(name);
            return attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                       ? OpenOutcome::not_regular
                       : OpenOutcome::failed;
        }
        default:
            return OpenOutcome::failed;
    }
}

}  // namespace

OpenedFile open_existing_file(const char* name, bool for_update) {
    OpenedFile result;
    const HANDLE handle = CreateFileA(name, GENERIC_READ | (for_update ? GENERIC_WRITE : 0),
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.outcome = failed_open(name, GetLastError());
        return result;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        result.outcome = OpenOutcome::not_regular;
        return result;
    }
    if (GetFileInformationByHandle(handle, &information) == 0) {
        CloseHandle(handle);
        return result;
    }
    result.identity = identity_of(information);
    result.size = static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) |
                                            information.nFileSizeLow);
    result.links = information.nNumberOfLinks;
    result.stream = stream_of(handle, for_update ? _O_RDWR : _O_RDONLY, for_update ? "rb+" : "rb");
    result.outcome = result.stream != nullptr ? OpenOutcome::opened : OpenOutcome::failed;
    return result;
}

ReadableFile open_file_to_read(const char* name) {
    ReadableFile result;
    const HANDLE handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.outcome = failed_open(name, GetLastError());
        return result;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        result.outcome = OpenOutcome::not_regular;
        return result;
    }
    LARGE_INTEGER size;
    if (GetFileSizeEx(handle, &size) == 0) {
        CloseHandle(handle);
        return result;
    }
    result.handle = reinterpret_cast<std::intptr_t>(handle);
    result.size = size.QuadPart;
    result.outcome = OpenOutcome::opened;
    return result;
}

std::size_t read_file(const ReadableFile& file, std::uint8_t* bytes, std::size_t size) {
    std::size_t delivered = 0;
    while (delivered < size) {
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - delivered, 1U << 30));
        if (ReadFile(reinterpret_cast<HANDLE>(file.handle), bytes + delivered, wanted, &got,
                     nullptr) == 0 ||
            got == 0) {
            break;
        }
        delivered += static_cast<std::size_t>(got);
    }
    return delivered;
}

void close_file(const ReadableFile& file) { CloseHandle(reinterpret_cast<HANDLE>(file.handle)); }

namespace {

constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A regular file of one name, other than the archive: one that the person
// may have kept for its own sake is anything else.
bool plain_file(const BY_HANDLE_FILE_INFORMATION& information, const FileIdentity& archive) {
    return (information.dwFileAttributes &
            (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
           information.nNumberOfLinks == 1 && identity_of(information) != archive;
}

// The information of an open handle's file, when it is a file on a disk.
bool disk_file_information(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, &information) != 0;
}

// Access was denied to the entry at `name`: to a read-only file, a folder and
// a link as to a file that this user may not read, one that another user's
// rights protect, or one on a medium that cannot be written. The entry
// itself, opened for its information alone, tells the first three; a file
// that can be opened to write alone is one that may not be read, and any
// other is not one that the person protected.
CreateOutcome entry_not_opened(const char* name, const FileIdentity& archive) {
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return CreateOutcome::failed;
    }
    const HANDLE entry = CreateFileA(
        name, 0, kSharing, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    const bool known =
        entry != INVALID_HANDLE_VALUE && GetFileInformationByHandle(entry, &information) != 0;
    if (entry != INVALID_HANDLE_VALUE) {
        CloseHandle(entry);
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        (known && !plain_file(information, archive))) {
        return CreateOutcome::not_plain;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return CreateOutcome::read_only;
    }
    const HANDLE written =
        CreateFileA(name, GENERIC_WRITE, kSharing, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (written == INVALID_HANDLE_VALUE) {
        return CreateOutcome::failed;
    }
    const bool plain =
        disk_file_information(written, information) && plain_file(information, archive);
    CloseHandle(written);
    return plain ? CreateOutcome::unreadable : CreateOutcome::not_plain;
}

}  // namespace

// A reparse point is opened as what it is.
std::optional<CreateOutcome> open_existing_entry(const char* name, const FileIdentity& archive,
                                                 CreatedFile& file) {
    const HANDLE handle =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, kSharing, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
            case ERROR_FILE_NOT_FOUND:
                return std::nullopt;
            case ERROR_ACCESS_DENIED:
                return entry_not_opened(name, archive);
            default:
                return CreateOutcome::failed;
        }
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return CreateOutcome::not_plain;
    }
    if (GetFileInformationByHandle(handle, &information) == 0) {
        CloseHandle(handle);
        return CreateOutcome::failed;
    }
    if (!plain_file(information, archive)) {
        CloseHandle(handle);
        return CreateOutcome::not_plain;
    }
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    file.size = static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) |
                                          information.nFileSizeLow);
    file.identity = identity_of(information);
    return CreateOutcome::opened;
}

std::optional<CreateOutcome> create_new_file(const char* name, CreatedFile& file) {
    const HANDLE handle = CreateFileA(name, GENERIC_WRITE, kSharing, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        file.handle = reinterpret_cast<std::intptr_t>(handle);
        return CreateOutcome::created;
    }
    const DWORD error = GetLastError();
    const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                       (error == ERROR_ACCESS_DENIED && look_up_entry(name) != EntryLookup::absent);
    return taken ? std::nullopt : std::optional(CreateOutcome::failed);
}

std::size_t write_created_file_at(const CreatedFile& file, std::int64_t offset,
                                  const std::uint8_t* bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        // The offset of each write is given, whatever the reads moved.
        const auto position = static_cast<std::uint64_t>(offset) + written;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD put = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - written, 1U << 30));
        if (WriteFile(reinterpret_cast<HANDLE>(file.handle), bytes + written, wanted, &put, &at) ==
                0 ||
            put == 0) {
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    return written;
}

bool cut_created_file(const CreatedFile& file, std::int64_t length) {
    const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
    LARGE_INTEGER end;
    end.QuadPart = length;
    return SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle) != 0;
}

bool close_created_file(const CreatedFile& file) {
    return CloseHandle(reinterpret_cast<HANDLE>(file.handle)) != 0;
}

bool stream_is_file(OutputStream stream, const FileIdentity& file) {
    DWORD which = STD_OUTPUT_HANDLE;
    switch (stream) {
        case OutputStream::output:
            break;
        case OutputStream::error:
            which = STD_ERROR_HANDLE;
            break;
    }
    const HANDLE handle = GetStdHandle(which);
    BY_HANDLE_FILE_INFORMATION information;
    if (disk_file_information(handle, information)) {
        return identity_of(information) == file;
    }
    // A program that wine starts from a Unix shell writes through a handle on
    // the shell's own redirection, which answers only this question, and
    // with no volume: the file's index, its inode there, is then compared alone.
    FILE_ID_INFO id;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) == 0) {
        return false;
    }
    std::uint64_t index[2];
    static_assert(sizeof index == sizeof id.FileId.Identifier);
    std::memcpy(index, id.FileId.Identifier, sizeof index);
    const bool volume_known = id.VolumeSerialNumber != 0;
    return index[0] == file.file && index[1] == 0 &&
           (!volume_known || (id.VolumeSerialNumber & 0xFFFFFFFFU) == file.volume);
}

EntryLookup look_up_entry(const char* name) {
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) {
        return EntryLookup::present;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return EntryLookup::unknown;
    }
    // wine reports a link that points nowhere as no file, but its folder
    // listing still finds the name, and then fails on it (wine 8.0 with
    // ERROR_NO_MORE_FILES).
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(name, &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return EntryLookup::present;
    }
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
            return EntryLookup::absent;
        case ERROR_NO_MORE_FILES:
            return EntryLookup::present;
        default:
            return EntryLookup::unknown;
    }
}

NameIdentity identity_of_name(const char* name) {
    NameIdentity result;
    // No access asked for: only the file's information is read.
    const HANDLE handle =
        CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            result.reaches = NameReaches::nothing;
        }
        return result;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (known) {
        result = {NameReaches::file, identity_of(information)};
    }
    return result;
}

bool flush_to_device(std::FILE* file) { return _commit(_fileno(file)) == 0; }

std::int64_t read_stream_at(std::FILE* stream, std::int64_t offset, std::uint8_t* bytes,
                            std::size_t size) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // The handle's own position moves with the read; the stream's writes
    // each seek first.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
    if (ReadFile(handle, bytes, wanted, &got, &at) == 0) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

CreatedFile create_file_anew(const char* name) {
    CreatedFile file;
    // CREATE_NEW makes nothing where any entry stands, a link included.
    auto create = [name] {
        return CreateFileA(name, GENERIC_WRITE, kSharing, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE handle = create();
    const DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        DeleteFileA(name);
        handle = create();
    }
    if (handle != INVALID_HANDLE_VALUE) {
        file.handle = reinterpret_cast<std::intptr_t>(handle);
        file.outcome = CreateOutcome::created;
    }
    return file;
}

bool flush_created_file(const CreatedFile& file) {
    return FlushFileBuffers(reinterpret_cast<HANDLE>(file.handle)) != 0;
}

RenameOutcome rename_without_replacing(const char* from, const char* to) {
    // Without MOVEFILE_REPLACE_EXISTING the move replaces nothing.
    if (MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != 0) {
        return RenameOutcome::renamed;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? RenameOutcome::taken
                                                                       : RenameOutcome::failed;
}

bool remove_entry(const char* name) { return DeleteFileA(name) != 0; }

bool list_folder(const char* folder, FolderEntryVisitor visit, void* context) {
    // The folder's name and "\*", in UTF-16 for the names of the entries.
    std::array<wchar_t, MAX_PATH> pattern{};
    const int length = MultiByteToWideChar(CP_ACP, 0, folder, -1, pattern.data(), MAX_PATH - 2) - 1;
    if (length < 0) {
        return false;
    }
    pattern[static_cast<std::size_t>(length)] = L'\\';
    pattern[static_cast<std::size_t>(length) + 1] = L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.data(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's root holds no "." and "..", so it may match nothing.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        // A link to a folder carries the folder's mark.
        visit({{}, name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0}, context);
    } while (FindNextFileW(search, &found) != 0);
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return complete;
}

ProgramArguments program_arguments(int argc, char** argv) {
    (void)argv;
    ProgramArguments arguments;
    int count = 0;
    // Never freed: the first argument's view points into it for the whole run.
    LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        // Not one argument that could be the archive's path.
        arguments.count = std::max(argc - 1, 0);
        return arguments;
    }
    arguments.count = std::max(count - 1, 0);
    if (arguments.count > 0) {
        arguments.first.units = words[1];
    }
    return arguments;
}

bool names_regular_file(SystemText path) {
    const std::wstring name(path.units);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool change_working_folder(SystemText folder) {
    const std::wstring name(folder.units);
    return name.empty() || SetCurrentDirectoryW(name.c_str()) != 0;
}

WorkingFolder working_folder() {
    WorkingFolder folder;
    // The size with its NUL, then the path; it may have grown in between.
    for (DWORD size = GetCurrentDirectoryW(0, nullptr); size != 0 && !folder.known;) {
        folder.units.assign(size, L'\0');
        const DWORD length = GetCurrentDirectoryW(size, folder.units.data());
        if (length == 0) {
            break;
        }
        if (length < size) {
            folder.units.resize(length);
            folder.known = true;
        }
        size = length + 1;
    }
    if (!folder.known) {
        folder.units.clear();
    }
    return folder;
}

}  // namespace rs
