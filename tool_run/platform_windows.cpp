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

#include <algorithm>
#include <array>
#include <cstdint>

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

namespace {

// Whether standard input (`input`) or standard output is the console.
bool standard_stream_is_console(bool input) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace

NameSystem folder_name_system() { return NameSystem::windows; }

bool standard_output_is_console() { return standard_stream_is_console(false); }

bool standard_input_is_console() { return standard_stream_is_console(true); }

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

// After an open for writing failed: access is denied to a read-only file, to
// a folder and to a link as to a file that another user's rights protect, so
// the entry itself tells which it was. A name that exists but is not found
// when opened (or is found taken when made, after that) is a link that
// points nowhere, as wine shows it, unless it was removed in between.
CreateOutcome after_failed_write_open(const char* name, DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_FILE_EXISTS ||
        error == ERROR_ALREADY_EXISTS) {
        return entry_exists(name) ? CreateOutcome::left_alone : CreateOutcome::failed;
    }
    if (error != ERROR_ACCESS_DENIED) {
        return CreateOutcome::failed;
    }
    const DWORD attributes = GetFileAttributesA(name);
    const DWORD kept =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kept) != 0
               ? CreateOutcome::left_alone
               : CreateOutcome::failed;
}

// An existing file opened for writing, checked through its handle before it
// is emptied, which only a file longer than the `size` bytes to come needs.
CreateOutcome empty_existing_file(HANDLE handle, const FileIdentity& archive, std::size_t size) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return CreateOutcome::left_alone;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information) == 0) {
        return CreateOutcome::failed;
    }
    if ((information.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        information.nNumberOfLinks > 1 || identity_of(information) == archive) {
        return CreateOutcome::left_alone;
    }
    const std::uint64_t length =
        (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    return length <= size || SetEndOfFile(handle) != 0 ? CreateOutcome::opened
                                                       : CreateOutcome::failed;
}

}  // namespace

OpenedFile open_existing_file(const char* name, bool for_update) {
    OpenedFile result;
    const HANDLE handle = CreateFileA(name, GENERIC_READ | (for_update ? GENERIC_WRITE : 0),
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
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

CreatedFile create_or_replace_file(const char* name, std::size_t size, const FileIdentity& archive,
                                   bool made_here) {
    CreatedFile result;
    // The name is opened in one of two ways, each tried once: as a new file,
    // which is made only where there is no entry and opens nothing else, not
    // even a link; or as the entry that stands there, neither truncated nor
    // followed, and checked through its handle before it is emptied, so that
    // nothing can be swapped in between. A name that this run made earlier
    // most likely still holds that file, so it is opened as it stands first;
    // any other name as a new file first. The second way is tried only when
    // the first found the name taken, or free.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int step = 0; step < 2; ++step) {
        const bool as_new = (step == 0) != made_here;
        if (as_new) {
            handle = CreateFileA(name, GENERIC_WRITE, sharing, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                result.made = true;
                break;
            }
        } else {
            // A reparse point is opened as what it is.
            handle = CreateFileA(name, GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                result.outcome = empty_existing_file(handle, archive, size);
                if (result.outcome != CreateOutcome::opened) {
                    CloseHandle(handle);
                    return result;
                }
                result.made = made_here;
                break;
            }
        }
        const DWORD error = GetLastError();
        const bool try_other_way =
            step == 0 && (as_new ? error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                                 : error == ERROR_FILE_NOT_FOUND);
        if (!try_other_way) {
            result.outcome = after_failed_write_open(name, error);
            return result;
        }
    }
    result.handle = reinterpret_cast<std::intptr_t>(handle);
    result.outcome = CreateOutcome::opened;
    return result;
}

bool write_created_file(const CreatedFile& file, const std::uint8_t* bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        DWORD put = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - written, 1U << 30));
        if (WriteFile(reinterpret_cast<HANDLE>(file.handle), bytes + written, wanted, &put,
                      nullptr) == 0 ||
            put == 0) {
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    return true;
}

bool close_created_file(const CreatedFile& file) {
    return CloseHandle(reinterpret_cast<HANDLE>(file.handle)) != 0;
}

bool entry_exists(const char* name) {
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return true;
    }
    // wine reports a link that points nowhere as no file, but its folder
    // listing still finds the name, and then fails on it.
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(name, &found);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return true;
    }
    return GetLastError() != ERROR_FILE_NOT_FOUND;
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

// Large pages need a privilege that a user does not have.
void ask_for_huge_pages(void* buffer, std::size_t size, std::int64_t coming) {
    (void)buffer;
    (void)size;
    (void)coming;
}

}  // namespace rs
