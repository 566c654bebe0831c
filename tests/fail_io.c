// SPDX-License-Identifier: MIT
/* fail_io: a library loaded with LD_PRELOAD that fails one chosen I/O call
 * of a program's run, for the fault-injection test. Linux with glibc only.
 *
 *   FAIL_IO_LOG=PATH    every I/O call is appended to PATH as a line
 *                       "<kind> <target> <bytes>"
 *   FAIL_IO_CALL=N      the N-th of those calls, counted from 1, fails (a
 *                       list such as 5,6 fails each of them):
 *   FAIL_IO_MODE=error  it does nothing and fails with EIO (the default), or
 *   FAIL_IO_MODE=half   a read or a write moves half its bytes, then fails
 *                       with ENOSPC (other kinds of call fail as for error)
 *   FAIL_IO_MODE=stop   the process stops itself (SIGSTOP) before it makes
 *                       the call, which goes ahead as usual if it is continued
 *   FAIL_IO_ERRNO=E     a failure in error mode sets errno to the number E
 *                       instead of EIO
 *
 * The calls are those the tools make on files and on standard output: open
 * (fopen, open), setup (fdopen: a stream put on an open file), status
 * (fstat, stat, lstat), fcntl (F_SETFL alone), truncate (ftruncate), read
 * (fread, and read or pread on a descriptor that the program opened), write
 * (fwrite, the printing functions, and write or pwrite on a descriptor that
 * the program opened), seek (fseek), flush (fflush), fsync, close (fclose,
 * and close of a descriptor that the program wrote to), link (link, whose
 * target is the new name) and remove (unlink);
 * and on a folder they list: open (opendir, or openat, as the C++ library
 * opens it), readdir (one call per entry and one for the end) and close
 * (closedir); and on memory: advise (madvise, whose target is "memory").
 * The fortified forms that glibc's headers choose under _FORTIFY_SOURCE
 * (__printf_chk, __fread_chk ...) are caught too. A target is the file's or
 * folder's name, or "stdout" (also for an fstat of descriptor 1). A stream
 * whose call failed reports it through ferror until clearerr, as a stream of
 * the C library does. Built with _GNU_SOURCE, for RTLD_NEXT.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

/* The wrappers name their parameters in their own words, not the C
 * library's reserved ones; the fortified forms must bear glibc's reserved
 * names to take its calls. */
/* NOLINTBEGIN(readability-inconsistent-declaration-parameter-name,bugprone-reserved-identifier) */

enum { kStreams = 64, kNameSize = 64, kLogFd = 900, kFailCalls = 8 };

struct Known {
    FILE* stream;
    int fd;
    int failed;
    int written; /* a descriptor of its own that the program wrote to */
    char name[kNameSize];
};

static struct Known known[kStreams];
static long calls;
static long fail_calls[kFailCalls];
static int fail_errno = EIO;
static int half_mode;
static int stop_mode;
static int log_fd = -1;

static void* real(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (function == NULL) {
        abort();
    }
    return function;
}

__attribute__((constructor)) static void start(void) {
    const char* call = getenv("FAIL_IO_CALL");
    const char* mode = getenv("FAIL_IO_MODE");
    const char* log = getenv("FAIL_IO_LOG");
    const char* number = getenv("FAIL_IO_ERRNO");
    for (int i = 0; call != NULL && *call != '\0' && i < kFailCalls; ++i) {
        char* end = NULL;
        fail_calls[i] = strtol(call, &end, 10);
        call = *end == ',' ? end + 1 : NULL;
    }
    fail_errno = number != NULL ? (int)strtol(number, NULL, 10) : EIO;
    half_mode = mode != NULL && strcmp(mode, "half") == 0;
    stop_mode = mode != NULL && strcmp(mode, "stop") == 0;
    if (log != NULL) {
        int (*real_open)(const char*, int, ...) = real("open");
        const int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        /* Far above the numbers the program itself gets. */
        log_fd = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, kLogFd);
        close(fd);
    }
}

static int is_free(const struct Known* k) { return k->stream == NULL && k->name[0] == '\0'; }

static struct Known* find_stream(FILE* stream) {
    for (int i = 0; i < kStreams; ++i) {
        if (!is_free(&known[i]) && known[i].stream == stream) {
            return &known[i];
        }
    }
    return NULL;
}

static struct Known* find_fd(int fd) {
    for (int i = 0; i < kStreams; ++i) {
        if (!is_free(&known[i]) && known[i].fd == fd) {
            return &known[i];
        }
    }
    return NULL;
}

static struct Known* remember(FILE* stream, int fd, const char* name) {
    for (int i = 0; i < kStreams; ++i) {
        if (is_free(&known[i])) {
            known[i].stream = stream;
            known[i].fd = fd;
            known[i].failed = 0;
            known[i].written = 0;
            snprintf(known[i].name, sizeof known[i].name, "%s", name);
            return &known[i];
        }
    }
    abort();
}

static const char* stream_name(FILE* stream) {
    if (stream == stdout) {
        return "stdout";
    }
    const struct Known* k = find_stream(stream);
    return k != NULL ? k->name : "?";
}

static void mark_failed(FILE* stream) {
    struct Known* k = find_stream(stream);
    if (k == NULL) {
        k = remember(stream, -1, stream_name(stream));
    }
    k->failed = 1;
}

/* Counts one call and tells whether it is the one to fail. */
static int should_fail(const char* kind, const char* target, size_t bytes) {
    ++calls;
    if (log_fd >= 0) {
        char line[160];
        const int length = snprintf(line, sizeof line, "%s %s %zu\n", kind, target, bytes);
        if (write(log_fd, line, (size_t)length) != length) {
            abort();
        }
    }
    for (int i = 0; i < kFailCalls; ++i) {
        if (fail_calls[i] != 0 && calls == fail_calls[i]) {
            if (stop_mode) {
                raise(SIGSTOP);
                return 0;
            }
            return 1;
        }
    }
    return 0;
}

static const char* fd_name(int fd) {
    const struct Known* k = find_fd(fd);
    return k != NULL ? k->name : fd == STDOUT_FILENO ? "stdout" : "?";
}

FILE* fopen(const char* path, const char* mode) {
    FILE* (*real_fopen)(const char*, const char*) = real("fopen");
    if (should_fail("open", path, 0)) {
        errno = fail_errno;
        return NULL;
    }
    FILE* stream = real_fopen(path, mode);
    if (stream != NULL) {
        remember(stream, fileno(stream), path);
    }
    return stream;
}

FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }

int open(const char* path, int flags, ...) {
    int (*real_open)(const char*, int, ...) = real("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    if (should_fail("open", path, 0)) {
        errno = fail_errno;
        return -1;
    }
    const int fd = real_open(path, flags, mode);
    if (fd >= 0) {
        remember(NULL, fd, path);
    }
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    return open(path, flags, mode);
}

int __open_2(const char* path, int flags) { return open(path, flags); }

int __open64_2(const char* path, int flags) { return open(path, flags); }

/* A descriptor closed by the program itself frees its entry, so that the
 * number, once reused, names the file that has it then. A counted call only
 * for a descriptor that the program wrote to, whose close may report a
 * write that the system held back: the tools also close a descriptor on
 * their way out of a failed open, and an image file once it has been read,
 * where a failure loses nothing. A close that fails has freed the
 * descriptor all the same, as Linux's does. */
int close(int fd) {
    int (*real_close)(int) = real("close");
    struct Known* k = find_fd(fd);
    const int fail =
        k != NULL && k->stream == NULL && k->written && should_fail("close", k->name, 0);
    if (k != NULL && k->stream == NULL) {
        memset(k, 0, sizeof *k);
    }
    const int result = real_close(fd);
    if (fail) {
        errno = fail_errno;
        return -1;
    }
    return result;
}

/* A call that is counted as KIND of TARGET and, when it is the one to fail,
 * does nothing and fails: NAME(TARGET_PARAMETER, OTHER_PARAMETER), whose
 * parameters are named `target` and `other`. */
#define FAILING_CALL(KIND, NAME, TARGET_PARAMETER, TARGET, OTHER_PARAMETER) \
    int NAME(TARGET_PARAMETER, OTHER_PARAMETER) {                           \
        int (*real_call)(TARGET_PARAMETER, OTHER_PARAMETER) = real(#NAME);  \
        if (should_fail(KIND, TARGET, 0)) {                                 \
            errno = fail_errno;                                             \
            return -1;                                                      \
        }                                                                   \
        return real_call(target, other);                                    \
    }

FAILING_CALL("status", fstat, int target, fd_name(target), struct stat* other)
FAILING_CALL("status", fstat64, int target, fd_name(target), struct stat64* other)
FAILING_CALL("status", stat, const char* target, target, struct stat* other)
FAILING_CALL("status", stat64, const char* target, target, struct stat64* other)
FAILING_CALL("status", lstat, const char* target, target, struct stat* other)
FAILING_CALL("status", lstat64, const char* target, target, struct stat64* other)

/* Only F_SETFL is a counted call; the argument of every command the tools
 * use is an int or none. */
static int control(const char* name, int fd, int command, va_list arguments) {
    int (*real_fcntl)(int, int, ...) = real(name);
    const int value = va_arg(arguments, int);
    if (command == F_SETFL && should_fail("fcntl", fd_name(fd), 0)) {
        errno = fail_errno;
        return -1;
    }
    return real_fcntl(fd, command, value);
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const int result = control("fcntl", fd, command, arguments);
    va_end(arguments);
    return result;
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    const int result = control("fcntl64", fd, command, arguments);
    va_end(arguments);
    return result;
}

FAILING_CALL("truncate", ftruncate, int target, fd_name(target), off_t other)
FAILING_CALL("truncate", ftruncate64, int target, fd_name(target), off64_t other)

FILE* fdopen(int fd, const char* mode) {
    FILE* (*real_fdopen)(int, const char*) = real("fdopen");
    if (should_fail("setup", fd_name(fd), 0)) {
        errno = fail_errno;
        return NULL;
    }
    FILE* stream = real_fdopen(fd, mode);
    struct Known* k = find_fd(fd);
    if (stream != NULL && k != NULL) {
        k->stream = stream;
    }
    return stream;
}

/* A read or a write of `bytes` that is to fail: how many bytes it may still
 * move first, with errno set for the failure. */
static size_t bytes_before_failure(size_t bytes) {
    errno = half_mode ? ENOSPC : fail_errno;
    return half_mode ? bytes / 2 : 0;
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
    size_t (*real_fread)(void*, size_t, size_t, FILE*) = real("fread");
    if (!should_fail("read", stream_name(stream), size * count)) {
        return real_fread(buffer, size, count, stream);
    }
    const size_t moved = size == 0 ? 0 : bytes_before_failure(size * count) / size;
    const int saved = errno;
    const size_t got = moved == 0 ? 0 : real_fread(buffer, size, moved, stream);
    mark_failed(stream);
    errno = saved;
    return got;
}

size_t __fread_chk(void* buffer, size_t buffer_size, size_t size, size_t count, FILE* stream) {
    if (size != 0 && count > buffer_size / size) {
        abort();
    }
    return fread(buffer, size, count, stream);
}

size_t __fread_unlocked_chk(void* buffer, size_t buffer_size, size_t size, size_t count,
                            FILE* stream) {
    return __fread_chk(buffer, buffer_size, size, count, stream);
}

/* A read of a descriptor that the program opened itself. In half mode it
 * moves half its bytes, and the descriptor's next read fails, as a file
 * whose disk fails part of the way through it does. */
ssize_t read(int fd, void* buffer, size_t bytes) {
    ssize_t (*real_read)(int, void*, size_t) = real("read");
    struct Known* k = find_fd(fd);
    if (k == NULL) {
        return real_read(fd, buffer, bytes);
    }
    if (k->failed) {
        errno = fail_errno;
        return -1;
    }
    if (!should_fail("read", k->name, bytes)) {
        return real_read(fd, buffer, bytes);
    }
    const size_t moved = bytes_before_failure(bytes);
    const int saved = errno;
    const ssize_t got = moved == 0 ? -1 : real_read(fd, buffer, moved);
    k->failed = 1;
    errno = saved;
    return got;
}

/* A read at an offset of a descriptor that the program opened itself, a
 * stream's too; half mode as for read, but a read that is to fail and finds
 * the file's end at once fails then, since no read may follow it. */
ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset) {
    ssize_t (*real_pread)(int, void*, size_t, off_t) = real("pread");
    struct Known* k = find_fd(fd);
    if (k == NULL) {
        return real_pread(fd, buffer, bytes, offset);
    }
    if (k->failed) {
        errno = fail_errno;
        return -1;
    }
    if (!should_fail("read", k->name, bytes)) {
        return real_pread(fd, buffer, bytes, offset);
    }
    const size_t moved = bytes_before_failure(bytes);
    const int saved = errno;
    const ssize_t got = moved == 0 ? -1 : real_pread(fd, buffer, moved, offset);
    k->failed = 1;
    errno = saved;
    return got == 0 ? -1 : got;
}

ssize_t pread64(int fd, void* buffer, size_t bytes, off64_t offset) {
    return pread(fd, buffer, bytes, (off_t)offset);
}

ssize_t __pread_chk(int fd, void* buffer, size_t bytes, off_t offset, size_t buffer_size) {
    if (bytes > buffer_size) {
        abort();
    }
    return pread(fd, buffer, bytes, offset);
}

ssize_t __pread64_chk(int fd, void* buffer, size_t bytes, off64_t offset, size_t buffer_size) {
    return __pread_chk(fd, buffer, bytes, (off_t)offset, buffer_size);
}

/* A write to a descriptor that the program opened itself; half mode as for
 * read. Writes of the C library's streams do not come through here. */
ssize_t write(int fd, const void* data, size_t bytes) {
    ssize_t (*real_write)(int, const void*, size_t) = real("write");
    struct Known* k = find_fd(fd);
    if (k == NULL || k->stream != NULL) {
        return real_write(fd, data, bytes);
    }
    k->written = 1;
    if (k->failed) {
        errno = fail_errno;
        return -1;
    }
    if (!should_fail("write", k->name, bytes)) {
        return real_write(fd, data, bytes);
    }
    const size_t moved = bytes_before_failure(bytes);
    const int saved = errno;
    const ssize_t put = moved == 0 ? -1 : real_write(fd, data, moved);
    k->failed = 1;
    errno = saved;
    return put;
}

/* A write at an offset, as write above. */
ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset) {
    ssize_t (*real_pwrite)(int, const void*, size_t, off_t) = real("pwrite");
    struct Known* k = find_fd(fd);
    if (k == NULL || k->stream != NULL) {
        return real_pwrite(fd, data, bytes, offset);
    }
    k->written = 1;
    if (k->failed) {
        errno = fail_errno;
        return -1;
    }
    if (!should_fail("write", k->name, bytes)) {
        return real_pwrite(fd, data, bytes, offset);
    }
    const size_t moved = bytes_before_failure(bytes);
    const int saved = errno;
    const ssize_t put = moved == 0 ? -1 : real_pwrite(fd, data, moved, offset);
    k->failed = 1;
    errno = saved;
    return put;
}

ssize_t pwrite64(int fd, const void* data, size_t bytes, off64_t offset) {
    return pwrite(fd, data, bytes, (off_t)offset);
}

ssize_t __read_chk(int fd, void* buffer, size_t bytes, size_t buffer_size) {
    if (bytes > buffer_size) {
        abort();
    }
    return read(fd, buffer, bytes);
}

/* Writes `bytes` bytes to `stream`, or fails as chosen; the result as
 * fwrite gives it, in bytes. */
static size_t write_bytes(const void* data, size_t bytes, FILE* stream) {
    size_t (*real_fwrite)(const void*, size_t, size_t, FILE*) = real("fwrite");
    if (!should_fail("write", stream_name(stream), bytes)) {
        return real_fwrite(data, 1, bytes, stream);
    }
    const size_t moved = bytes_before_failure(bytes);
    const int saved = errno;
    const size_t put = moved == 0 ? 0 : real_fwrite(data, 1, moved, stream);
    mark_failed(stream);
    errno = saved;
    return put;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    if (size == 0 || count == 0) {
        return 0;
    }
    return write_bytes(data, size * count, stream) / size;
}

static int print(FILE* stream, const char* format, va_list arguments) {
    char text[4096];
    const int length = vsnprintf(text, sizeof text, format, arguments);
    if (length < 0 || (size_t)length >= sizeof text) {
        abort();
    }
    return write_bytes(text, (size_t)length, stream) == (size_t)length ? length : -1;
}

int vfprintf(FILE* stream, const char* format, va_list arguments) {
    return print(stream, format, arguments);
}

int vprintf(const char* format, va_list arguments) { return print(stdout, format, arguments); }

int fprintf(FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = print(stream, format, arguments);
    va_end(arguments);
    return result;
}

int printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = print(stdout, format, arguments);
    va_end(arguments);
    return result;
}

int __vfprintf_chk(FILE* stream, int flag, const char* format, va_list arguments) {
    (void)flag;
    return print(stream, format, arguments);
}

int __vprintf_chk(int flag, const char* format, va_list arguments) {
    (void)flag;
    return print(stdout, format, arguments);
}

int __fprintf_chk(FILE* stream, int flag, const char* format, ...) {
    (void)flag;
    va_list arguments;
    va_start(arguments, format);
    const int result = print(stream, format, arguments);
    va_end(arguments);
    return result;
}

int __printf_chk(int flag, const char* format, ...) {
    (void)flag;
    va_list arguments;
    va_start(arguments, format);
    const int result = print(stdout, format, arguments);
    va_end(arguments);
    return result;
}

int fputs(const char* text, FILE* stream) {
    const size_t length = strlen(text);
    return write_bytes(text, length, stream) == length ? 1 : EOF;
}

int puts(const char* text) {
    char line[4096];
    const int length = snprintf(line, sizeof line, "%s\n", text);
    if (length < 0 || (size_t)length >= sizeof line) {
        abort();
    }
    return write_bytes(line, (size_t)length, stdout) == (size_t)length ? 1 : EOF;
}

int fputc(int c, FILE* stream) {
    const unsigned char byte = (unsigned char)c;
    return write_bytes(&byte, 1, stream) == 1 ? byte : EOF;
}

int putc(int c, FILE* stream) { return fputc(c, stream); }

int putchar(int c) { return fputc(c, stdout); }

int fseek(FILE* stream, long offset, int whence) {
    int (*real_fseek)(FILE*, long, int) = real("fseek");
    if (should_fail("seek", stream_name(stream), 0)) {
        errno = fail_errno;
        return -1;
    }
    return real_fseek(stream, offset, whence);
}

int fflush(FILE* stream) {
    int (*real_fflush)(FILE*) = real("fflush");
    if (stream != NULL && should_fail("flush", stream_name(stream), 0)) {
        mark_failed(stream);
        errno = fail_errno;
        return EOF;
    }
    return real_fflush(stream);
}

int madvise(void* start, size_t bytes, int advice) {
    int (*real_madvise)(void*, size_t, int) = real("madvise");
    if (should_fail("advise", "memory", bytes)) {
        errno = fail_errno;
        return -1;
    }
    return real_madvise(start, bytes, advice);
}

int link(const char* from, const char* target) {
    int (*real_link)(const char*, const char*) = real("link");
    if (should_fail("link", target, 0)) {
        errno = fail_errno;
        return -1;
    }
    return real_link(from, target);
}

int unlink(const char* target) {
    int (*real_unlink)(const char*) = real("unlink");
    if (should_fail("remove", target, 0)) {
        errno = fail_errno;
        return -1;
    }
    return real_unlink(target);
}

int fsync(int fd) {
    int (*real_fsync)(int) = real("fsync");
    const struct Known* k = find_fd(fd);
    if (should_fail("fsync", k != NULL ? k->name : "?", 0)) {
        errno = fail_errno;
        return -1;
    }
    return real_fsync(fd);
}

int fclose(FILE* stream) {
    int (*real_fclose)(FILE*) = real("fclose");
    struct Known* k = find_stream(stream);
    if (should_fail("close", stream_name(stream), 0)) {
        errno = fail_errno;
        return EOF;
    }
    if (k != NULL) {
        memset(k, 0, sizeof *k);
    }
    return real_fclose(stream);
}

int openat(int folder, const char* path, int flags, ...) {
    int (*real_openat)(int, const char*, int, ...) = real("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    if (should_fail("open", path, 0)) {
        errno = fail_errno;
        return -1;
    }
    const int fd = real_openat(folder, path, flags, mode);
    if (fd >= 0) {
        remember(NULL, fd, path);
    }
    return fd;
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    return openat(folder, path, flags, mode);
}

/* The C library's opendir opens the folder by its own inner call, which
 * open above does not see: the listing is counted as the folder's open
 * here. */
DIR* opendir(const char* path) {
    DIR* (*real_opendir)(const char*) = real("opendir");
    if (should_fail("open", path, 0)) {
        errno = fail_errno;
        return NULL;
    }
    DIR* folder = real_opendir(path);
    if (folder != NULL) {
        remember(NULL, dirfd(folder), path);
    }
    return folder;
}

static const char* folder_name(DIR* folder) {
    const struct Known* k = find_fd(dirfd(folder));
    return k != NULL ? k->name : "?";
}

struct dirent* readdir(DIR* folder) {
    struct dirent* (*real_readdir)(DIR*) = real("readdir");
    if (should_fail("readdir", folder_name(folder), 0)) {
        errno = fail_errno;
        return NULL;
    }
    return real_readdir(folder);
}

struct dirent64* readdir64(DIR* folder) {
    struct dirent64* (*real_readdir64)(DIR*) = real("readdir64");
    if (should_fail("readdir", folder_name(folder), 0)) {
        errno = fail_errno;
        return NULL;
    }
    return real_readdir64(folder);
}

/* A closedir that fails has freed the listing all the same, as the C
 * library's does when the close of its descriptor fails. */
int closedir(DIR* folder) {
    int (*real_closedir)(DIR*) = real("closedir");
    struct Known* k = find_fd(dirfd(folder));
    const int fail = should_fail("close", folder_name(folder), 0);
    if (k != NULL) {
        memset(k, 0, sizeof *k);
    }
    const int result = real_closedir(folder);
    if (fail) {
        errno = fail_errno;
        return -1;
    }
    return result;
}

int ferror(FILE* stream) {
    int (*real_ferror)(FILE*) = real("ferror");
    const struct Known* k = find_stream(stream);
    return real_ferror(stream) != 0 || (k != NULL && k->failed);
}

void clearerr(FILE* stream) {
    void (*real_clearerr)(FILE*) = real("clearerr");
    struct Known* k = find_stream(stream);
    if (k != NULL) {
        k->failed = 0;
    }
    real_clearerr(stream);
}

/* NOLINTEND(readability-inconsistent-declaration-parameter-name,bugprone-reserved-identifier) */
