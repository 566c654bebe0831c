// The platform functions on POSIX systems (Linux here): file descriptors,
// stat and the errno values of open.
#include "tool_run/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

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

namespace {

// Whether standard input (`input`) or standard output is the console.
bool standard_stream_is_console(bool input) {
    return isatty(input ? STDIN_FILENO : STDOUT_FILENO) != 0;
}

}  // namespace

NameSystem folder_name_system() { return NameSystem::posix; }

bool standard_output_is_console() { return standard_stream_is_console(false); }

bool standard_input_is_console() { return standard_stream_is_console(true); }

int console_process_count() { return 0; }

bool runs_under_wine() { return false; }

bool console_window_is_visible() { return false; }

namespace {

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
    result.outcome = CreateOutcome::opened;
    return result;
}

bool write_created_file(const CreatedFile& file, const std::uint8_t* bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t put = write(static_cast<int>(file.handle), bytes + written, size - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    return true;
}

bool close_created_file(const CreatedFile& file) {
    return close(static_cast<int>(file.handle)) == 0;
}

bool entry_exists(const char* name) {
    struct stat status {};
    return lstat(name, &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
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

void ask_for_huge_pages(void* buffer, std::size_t size, std::int64_t coming) {
#ifdef MADV_HUGEPAGE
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
