// SPDX-License-Identifier: MIT
// The platform functions on POSIX systems (Linux here): file descriptors,
// stat and the errno values of open.
#include "tool_run/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

namespace rs {

StandardStreams reopen_closed_standard_streams() {
    StandardStreams result = StandardStreams::open;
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
    return result;
}

void ignore_file_size_limit_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

NameSystem folder_name_system() { return NameSystem::posix; }

bool standard_output_is_console() { return isatty(STDOUT_FILENO) != 0; }

bool standard_input_is_console() { return isatty(STDIN_FILENO) != 0; }

int console_process_count() { return 0; }

bool runs_under_wine() { return false; }

bool console_window_is_visible() { return false; }

namespace {

FileIdentity identity_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

struct RegularFile {
    int fd = -1;  // open while outcome is opened
    OpenOutcome outcome = OpenOutcome::failed;
    struct stat status {};
};

// Why the open of `name` failed with `error`: the error tells most causes;
// for the rest, an entry that stands there and is neither a file nor a link
// (a folder, a FIFO or a device that this user may not open) is no file.
OpenOutcome failed_open(const char* name, int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return OpenOutcome::absent;
        case EISDIR:  // a folder, opened to write
        case ENXIO:   // a socket, or a device with nothing behind it
        case ENODEV:
        case ELOOP:  // links in a loop
            return OpenOutcome::not_regular;
        default:
            break;
    }
    struct stat status {};
    return lstat(name, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)
               ? OpenOutcome::not_regular
               : OpenOutcome::failed;
}

// Opens an existing file with `flags` and keeps it only when it is a regular
// file. O_NONBLOCK: the open of a FIFO or a device returns at once, and the
// descriptor is closed again; it stays set on the descriptor that is kept.
RegularFile open_regular_file(const char* name, int flags) {
    RegularFile result;
    const int fd = open(name, flags | O_NONBLOCK);
    if (fd < 0) {
        result.outcome = failed_open(name, errno);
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

}  // namespace

OpenedFile open_existing_file(const char* name, bool for_update) {
    OpenedFile result;
    const RegularFile file = open_regular_file(name, for_update ? O_RDWR : O_RDONLY);
    if (file.outcome != OpenOutcome::opened) {
        result.outcome = file.outcome;
        return result;
    }
    result.identity = identity_of(file.status);
    result.size = static_cast<std::int64_t>(file.status.st_size);
    result.links = static_cast<std::int64_t>(file.status.st_nlink);
    // A regular file: its reads and writes may wait as usual.
    result.stream =
        fcntl(file.fd, F_SETFL, 0) == 0 ? fdopen(file.fd, for_update ? "rb+" : "rb") : nullptr;
    if (result.stream == nullptr) {
        close(file.fd);
    }
    result.outcome = result.stream != nullptr ? OpenOutcome::opened : OpenOutcome::failed;
    return result;
}

ReadableFile open_file_to_read(const char* name) {
    ReadableFile result;
    // O_NONBLOCK stays set: it changes nothing for the reads of a regular
    // file, and a file that only claims to be one cannot hold the run either.
    const RegularFile file = open_regular_file(name, O_RDONLY);
    if (file.outcome != OpenOutcome::opened) {
        result.outcome = file.outcome;
        return result;
    }
    result.handle = file.fd;
    result.size = static_cast<std::int64_t>(file.status.st_size);
    result.outcome = OpenOutcome::opened;
    return result;
}

std::size_t read_file(const ReadableFile& file, std::uint8_t* bytes, std::size_t size) {
    std::size_t delivered = 0;
    while (delivered < size) {
        const ssize_t got =
            read(static_cast<int>(file.handle), bytes + delivered, size - delivered);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        delivered += static_cast<std::size_t>(got);
    }
    return delivered;
}

void close_file(const ReadableFile& file) { close(static_cast<int>(file.handle)); }

namespace {

// A regular file of one name, other than the archive: one that the person
// may have kept for its own sake is anything else.
bool plain_file(const struct stat& status, const FileIdentity& archive) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1 && identity_of(status) != archive;
}

// An entry stands at `name` that may not be opened to read and write: this
// user may not write it (it is read-only, or immutable), may not read it,
// or may not reach or write the folder itself. Only an entry that is really
// there is one the person kept, and only a file that cannot be opened to
// write either is read-only.
CreateOutcome entry_not_opened(const char* name, const FileIdentity& archive) {
    struct stat status {};
    if (lstat(name, &status) != 0) {
        return CreateOutcome::failed;
    }
    if (!plain_file(status, archive)) {
        return CreateOutcome::not_plain;
    }
    const int fd = open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return errno == EACCES || errno == EPERM ? CreateOutcome::read_only : CreateOutcome::failed;
    }
    const bool checked = fstat(fd, &status) == 0;
    close(fd);
    return !checked                      ? CreateOutcome::failed
           : plain_file(status, archive) ? CreateOutcome::unreadable
                                         : CreateOutcome::not_plain;
}

}  // namespace

std::optional<CreateOutcome> open_existing_entry(const char* name, const FileIdentity& archive,
                                                 CreatedFile& file) {
    // O_NONBLOCK: a FIFO or a device cannot make it wait. It stays set on a
    // regular file, whose reads and writes it does not change.
    const int fd = open(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
                return std::nullopt;
            case ELOOP:   // a symbolic link, not followed
            case EMLINK:  // the same, as FreeBSD reports it
            case EISDIR:  // a folder
            case ENXIO:   // a socket
                return CreateOutcome::not_plain;
            case EACCES:
            case EPERM:
                return entry_not_opened(name, archive);
            default:
                return CreateOutcome::failed;
        }
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || status.st_nlink == 0) {
        close(fd);
        return CreateOutcome::failed;
    }
    if (!plain_file(status, archive)) {
        close(fd);
        return CreateOutcome::not_plain;
    }
    file.handle = fd;
    file.size = static_cast<std::int64_t>(status.st_size);
    file.identity = identity_of(status);
    return CreateOutcome::opened;
}

std::optional<CreateOutcome> create_new_file(const char* name, CreatedFile& file) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        file.handle = fd;
        return CreateOutcome::created;
    }
    // Without the right to write the folder, a name that is taken may be
    // told as denied.
    struct stat status {};
    const bool taken =
        errno == EEXIST || ((errno == EACCES || errno == EPERM) && lstat(name, &status) == 0);
    return taken ? std::nullopt : std::optional(CreateOutcome::failed);
}

std::size_t write_created_file_at(const CreatedFile& file, std::int64_t offset,
                                  const std::uint8_t* bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t put = pwrite(static_cast<int>(file.handle), bytes + written, size - written,
                                   static_cast<off_t>(offset + static_cast<std::int64_t>(written)));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    return written;
}

bool cut_created_file(const CreatedFile& file, std::int64_t length) {
    return ftruncate(static_cast<int>(file.handle), static_cast<off_t>(length)) == 0;
}

bool close_created_file(const CreatedFile& file) {
    return close(static_cast<int>(file.handle)) == 0;
}

bool stream_is_file(OutputStream stream, const FileIdentity& file) {
    int fd = STDOUT_FILENO;
    switch (stream) {
        case OutputStream::output:
            break;
        case OutputStream::error:
            fd = STDERR_FILENO;
            break;
    }
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && identity_of(status) == file;
}

EntryLookup look_up_entry(const char* name) {
    struct stat status {};
    if (lstat(name, &status) == 0) {
        return EntryLookup::present;
    }
    return errno == ENOENT || errno == ENOTDIR ? EntryLookup::absent : EntryLookup::unknown;
}

NameIdentity identity_of_name(const char* name) {
    NameIdentity result;
    struct stat status {};
    if (stat(name, &status) == 0) {
        result = {NameReaches::file, identity_of(status)};
    } else if (errno == ENOENT || errno == ENOTDIR) {
        result.reaches = NameReaches::nothing;
    }
    return result;
}

bool flush_to_device(std::FILE* file) { return fsync(fileno(file)) == 0; }

std::int64_t read_stream_at(std::FILE* stream, std::int64_t offset, std::uint8_t* bytes,
                            std::size_t size) {
    for (;;) {
        const ssize_t got = pread(fileno(stream), bytes, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

CreatedFile create_file_anew(const char* name) {
    CreatedFile file;
    // O_NOFOLLOW as well: O_EXCL alone already refuses a link, even one that
    // points nowhere.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = open(name, kFlags, 0666);
    if (fd < 0 && errno == EEXIST) {
        unlink(name);
        fd = open(name, kFlags, 0666);
    }
    if (fd >= 0) {
        file.handle = fd;
        file.outcome = CreateOutcome::created;
    }
    return file;
}

bool flush_created_file(const CreatedFile& file) {
    return fsync(static_cast<int>(file.handle)) == 0;
}

RenameOutcome rename_without_replacing(const char* from, const char* to) {
    // rename() would replace what stands at `to`; link() never does.
    if (link(from, to) != 0) {
        return errno == EEXIST ? RenameOutcome::taken : RenameOutcome::failed;
    }
    // Should this fail, `from` stays a second name of the same whole file.
    unlink(from);
    return RenameOutcome::renamed;
}

bool remove_entry(const char* name) { return unlink(name) == 0; }

bool list_folder(const char* folder, FolderEntryVisitor visit, void* context) {
    DIR* listing = opendir(folder);
    if (listing == nullptr) {
        return false;
    }
    // readdir tells its end from a failure by errno alone.
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            errno = 0;
            continue;
        }
        // Only a link, or an entry of a file system that does not say its
        // kind, costs a stat; a link counts as what it leads to.
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            is_folder =
                fstatat(dirfd(listing), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        visit({name, {}, is_folder}, context);
        errno = 0;
    }
    const bool complete = errno == 0;
    closedir(listing);
    return complete;
}

ProgramArguments program_arguments(int argc, char** argv) {
    ProgramArguments arguments;
    arguments.count = std::max(argc - 1, 0);
    if (arguments.count > 0) {
        arguments.first.bytes = argv[1];
    }
    return arguments;
}

bool names_regular_file(SystemText path) {
    const std::string name(path.bytes);
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool change_working_folder(SystemText folder) {
    const std::string name(folder.bytes);
    return name.empty() || chdir(name.c_str()) == 0;
}

WorkingFolder working_folder() {
    WorkingFolder folder;
    // A path as long as the system allows fits the last size.
    for (std::size_t size = 256; size <= std::size_t{1} << 20 && !folder.known; size *= 4) {
        folder.bytes.assign(size, '\0');
        if (getcwd(folder.bytes.data(), size) != nullptr) {
            folder.bytes.resize(std::char_traits<char>::length(folder.bytes.c_str()));
            folder.known = true;
        } else if (errno != ERANGE) {
            break;
        }
    }
    if (!folder.known) {
        folder.bytes.clear();
    }
    return folder;
}

}  // namespace rs
