#include "tool_run/platform.h"

#ifdef _WIN32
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
#include <cstdint>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#endif

namespace rs {

StandardStreams reopen_closed_standard_streams() {
    StandardStreams result = StandardStreams::open;
#ifdef _WIN32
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
#else
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open() takes the lowest free number, which is this one: the lower
        // numbers are open by now.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null != fd) {
            if (null >= 0) {
                close(null);
            }
            return StandardStreams::unusable;
        }
        if (fd == 1) {
            result = StandardStreams::output_was_closed;
        }
    }
#endif
    return result;
}

void ignore_file_size_limit_signal() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

namespace {

// Whether standard input (`input`) or standard output is the console.
bool standard_stream_is_console(bool input) {
#ifdef _WIN32
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE), &mode) != 0;
#else
    return isatty(input ? STDIN_FILENO : STDOUT_FILENO) != 0;
#endif
}

}  // namespace

bool standard_output_is_console() { return standard_stream_is_console(false); }

bool standard_input_is_console() { return standard_stream_is_console(true); }

int console_process_count() {
#ifdef _WIN32
    // Room for two: whether the count is 1 is all that is asked. With more
    // processes the call stores none and gives their number.
    DWORD processes[2] = {};
    return static_cast<int>(GetConsoleProcessList(processes, 2));
#else
    return 0;
#endif
}

bool runs_under_wine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

bool console_window_is_visible() {
#ifdef _WIN32
    const HWND window = GetConsoleWindow();
    return window != nullptr && IsWindowVisible(window) != 0;
#else
    return false;
#endif
}

namespace {

#ifdef _WIN32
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
#else
FileIdentity identity_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// After an open for writing failed with `error`.
CreateOutcome after_failed_write_open(const char* name, int error) {
    switch (error) {
        case ELOOP:   // a symbolic link, not followed
        case EMLINK:  // the same, as FreeBSD reports it
        case EISDIR:  // a folder
        case ENXIO:   // a FIFO that nobody reads, a socket
            return CreateOutcome::left_alone;
        case EACCES:
        case EPERM: {
            // Either this user may not write the file (it is read-only, or
            // immutable), or the folder itself may not be reached or written:
            // only an entry that is really there is one the person protected.
            struct stat status {};
            return lstat(name, &status) == 0 ? CreateOutcome::left_alone : CreateOutcome::failed;
        }
        default:
            return CreateOutcome::failed;
    }
}

// An existing entry opened for writing without waiting, checked through its
// descriptor before it is emptied, which only a file longer than the `size`
// bytes to come needs. A regular file's writes may wait as usual; one that
// this run made keeps O_NONBLOCK, which a regular file ignores, to spare a
// repeated name that call.
CreateOutcome empty_existing_file(int fd, const FileIdentity& archive, bool made_here,
                                  std::size_t size) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_nlink == 0) {
        return CreateOutcome::failed;
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1 || identity_of(status) == archive) {
        return CreateOutcome::left_alone;
    }
    const bool longer = static_cast<std::uint64_t>(status.st_size) > size;
    return (made_here || fcntl(fd, F_SETFL, 0) == 0) && (!longer || ftruncate(fd, 0) == 0)
               ? CreateOutcome::opened
               : CreateOutcome::failed;
}

struct RegularFile {
    int fd = -1;  // open while outcome is opened
    OpenOutcome outcome = OpenOutcome::failed;
    struct stat status {};
};

// Opens an existing file with `flags` and keeps it only when it is a regular
// file. O_NONBLOCK: the open of a FIFO or a device returns at once, and the
// descriptor is closed again; it stays set on the descriptor that is kept.
RegularFile open_regular_file(const char* name, int flags) {
    RegularFile result;
    const int fd = open(name, flags | O_NONBLOCK);
    if (fd < 0) {
        return result;
    }
    if (fstat(fd, &result.status) != 0) {
        close(fd);
        return result;
    }
    if (!S_ISREG(result.status.st_mode)) {
        close(fd);
        result.outcome = OpenOutcome::not_regular;
        return result;
    }
    result.fd = fd;
    result.outcome = OpenOutcome::opened;
    return result;
}
#endif

}  // namespace

OpenedFile open_existing_file(const char* name, bool for_update) {
    OpenedFile result;
#ifdef _WIN32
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
    result.stream = stream_of(handle, for_update ? _O_RDWR : _O_RDONLY, for_update ? "rb+" : "rb");
#else
    const RegularFile file = open_regular_file(name, for_update ? O_RDWR : O_RDONLY);
    if (file.outcome != OpenOutcome::opened) {
        result.outcome = file.outcome;
        return result;
    }
    result.identity = identity_of(file.status);
    result.size = static_cast<std::int64_t>(file.status.st_size);
    // A regular file: its reads and writes may wait as usual.
    result.stream =
        fcntl(file.fd, F_SETFL, 0) == 0 ? fdopen(file.fd, for_update ? "rb+" : "rb") : nullptr;
    if (result.stream == nullptr) {
        close(file.fd);
    }
#endif
    result.outcome = result.stream != nullptr ? OpenOutcome::opened : OpenOutcome::failed;
    return result;
}

ReadableFile open_file_to_read(const char* name) {
    ReadableFile result;
#ifdef _WIN32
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
    result.handle = reinterpret_cast<std::intptr_t>(handle);
#else
    // O_NONBLOCK stays set: it changes nothing for the reads of a regular
    // file, and a file that only claims to be one cannot hold the run either.
    const RegularFile file = open_regular_file(name, O_RDONLY);
    if (file.outcome != OpenOutcome::opened) {
        result.outcome = file.outcome;
        return result;
    }
    result.handle = file.fd;
#endif
    result.outcome = OpenOutcome::opened;
    return result;
}

std::size_t read_file(const ReadableFile& file, std::uint8_t* bytes, std::size_t size) {
    std::size_t delivered = 0;
    while (delivered < size) {
#ifdef _WIN32
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - delivered, 1U << 30));
        if (ReadFile(reinterpret_cast<HANDLE>(file.handle), bytes + delivered, wanted, &got,
                     nullptr) == 0 ||
            got == 0) {
            break;
        }
#else
        const ssize_t got =
            read(static_cast<int>(file.handle), bytes + delivered, size - delivered);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
#endif
        delivered += static_cast<std::size_t>(got);
    }
    return delivered;
}

void close_file(const ReadableFile& file) {
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(file.handle));
#else
    close(static_cast<int>(file.handle));
#endif
}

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
#ifdef _WIN32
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
#else
    int fd = -1;
    for (int step = 0; step < 2; ++step) {
        const bool as_new = (step == 0) != made_here;
        if (as_new) {
            fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                result.made = true;
                break;
            }
        } else {
            // O_NONBLOCK: a FIFO or a device cannot make it wait.
            fd = open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
            if (fd >= 0) {
                result.outcome = empty_existing_file(fd, archive, made_here, size);
                if (result.outcome != CreateOutcome::opened) {
                    close(fd);
                    return result;
                }
                result.made = made_here;
                break;
            }
        }
        const bool try_other_way = step == 0 && errno == (as_new ? EEXIST : ENOENT);
        if (!try_other_way) {
            result.outcome = after_failed_write_open(name, errno);
            return result;
        }
    }
    result.handle = fd;
#endif
    result.outcome = CreateOutcome::opened;
    return result;
}

bool write_created_file(const CreatedFile& file, const std::uint8_t* bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
#ifdef _WIN32
        DWORD put = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - written, 1U << 30));
        if (WriteFile(reinterpret_cast<HANDLE>(file.handle), bytes + written, wanted, &put,
                      nullptr) == 0 ||
            put == 0) {
            return false;
        }
#else
        const ssize_t put = write(static_cast<int>(file.handle), bytes + written, size - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
#endif
        written += static_cast<std::size_t>(put);
    }
    return true;
}

bool close_created_file(const CreatedFile& file) {
#ifdef _WIN32
    return CloseHandle(reinterpret_cast<HANDLE>(file.handle)) != 0;
#else
    return close(static_cast<int>(file.handle)) == 0;
#endif
}

bool entry_exists(const char* name) {
#ifdef _WIN32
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
#else
    struct stat status {};
    return lstat(name, &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
#endif
}

NameIdentity identity_of_name(const char* name) {
    NameIdentity result;
#ifdef _WIN32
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
#else
    struct stat status {};
    if (stat(name, &status) == 0) {
        result = {NameReaches::file, identity_of(status)};
    } else if (errno == ENOENT || errno == ENOTDIR) {
        result.reaches = NameReaches::nothing;
    }
#endif
    return result;
}

bool flush_to_device(std::FILE* file) {
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

void ask_for_huge_pages(void* buffer, std::size_t size, std::int64_t coming) {
#if defined(MADV_HUGEPAGE) && !defined(_WIN32)
    if constexpr (kHugePageSize != 0) {
        const auto half_filled = static_cast<std::size_t>(std::clamp<std::int64_t>(
                                     coming, 0, static_cast<std::int64_t>(size))) +
                                 kHugePageSize / 2;
        const std::size_t pages = std::min(half_filled, size) / kHugePageSize;
        // Its outcome changes nothing: refused, the pages stay as the
        // system's setting makes them.
        if (pages != 0) {
            madvise(buffer, pages * kHugePageSize, MADV_HUGEPAGE);
        } else {
            madvise(buffer, size, MADV_NOHUGEPAGE);
        }
    }
#else
    (void)buffer;
    (void)size;
    (void)coming;
#endif
}

}  // namespace rs
