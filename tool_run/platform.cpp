#include "tool_run/platform.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include <cstdint>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool standard_output_is_console() {
#ifdef _WIN32
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

bool standard_input_is_console() {
#ifdef _WIN32
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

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

std::FILE* create_file_not_through_links(const char* name) {
#ifdef _WIN32
    // The name itself is opened, a reparse point as what it is; it is
    // checked through the very handle that would be written, so nothing can
    // be swapped in between.
    const HANDLE handle = CreateFileA(
        name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        SetEndOfFile(handle) == 0) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), 0);
    if (fd == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
    }
    return file;
#else
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
    }
    return file;
#endif
}

bool entry_exists(const char* name) {
#ifdef _WIN32
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
#else
    struct stat status {};
    return lstat(name, &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
#endif
}

bool flush_to_device(std::FILE* file) {
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

}  // namespace rs
