// SPDX-License-Identifier: MIT
#include "rs_inject/archive_update.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "archive_format/take_back.h"
#include "rs_inject/messages.h"
#include "tool_run/platform.h"
#include "tool_run/tool_run.h"

namespace rs {

namespace {

// The load through a stream that the open gave, on huge pages where the
// archive fills them.
LoadOutcome read_opened_archive(const OpenedFile& archive, ArchiveImage& image) {
    ask_for_huge_pages(image.data.data(), kArchiveCapacity, archive.size);
    return read_archive_stream(archive.stream, image);
}

}  // namespace

ArchiveUpdate open_archive_for_update(ArchiveImage& image, const char* path) {
    ArchiveUpdate update;
    const OpenedFile archive = open_existing_file(path, true);
    if (archive.outcome == OpenOutcome::failed) {
        // Tell an archive that cannot be opened at all from one that is only read-only.
        const OpenedFile readable = open_existing_file(path, false);
        update.load = load_failure_of(readable.outcome);
        if (readable.outcome == OpenOutcome::opened) {
            update.load = read_opened_archive(readable, image);
            update.opened = true;
            update.identity = readable.identity;
            std::fclose(readable.stream);
        }
        update.outcome = update.load == LoadOutcome::loaded ? UpdateOpenOutcome::read_only
                                                            : UpdateOpenOutcome::load_failed;
        return update;
    }
    if (archive.outcome != OpenOutcome::opened) {
        update.load = load_failure_of(archive.outcome);
        return update;
    }
    update.opened = true;
    update.identity = archive.identity;
    if (archive.links > 1) {
        std::fclose(archive.stream);
        update.outcome = UpdateOpenOutcome::hard_linked;
        return update;
    }
    update.load = read_opened_archive(archive, image);
    if (update.load != LoadOutcome::loaded) {
        std::fclose(archive.stream);
        return update;
    }
    update.stream = archive.stream;
    update.size = archive.size;
    update.outcome = UpdateOpenOutcome::opened;
    return update;
}

void print_update_open_failure(const ArchiveUpdate& update) {
    switch (update.outcome) {
        case UpdateOpenOutcome::read_only:
            std::fputs(kArchiveReadOnly.data(), stdout);
            break;
        case UpdateOpenOutcome::load_failed:
            print_load_failure(update.load);
            break;
        case UpdateOpenOutcome::hard_linked:
            std::fputs(kArchiveHardLinked.data(), stdout);
            break;
        case UpdateOpenOutcome::opened:
            break;
    }
}

bool write_record_pixels(ArchiveUpdate& archive, const ImageRecord& record,
                         const std::uint8_t* pixels) {
    if (archive.original == OriginalCopy::to_keep) {
        archive.original = keep_original(archive.stream);
    }
    std::FILE* const stream = archive.stream;
    const std::int32_t start = pixel_data_offset(record);
    const auto size = static_cast<std::size_t>(written_pixel_size(record));
    // Unbuffered: the write reaches the file at once, or fails here.
    const bool ok =
        std::fseek(stream, start, SEEK_SET) == 0 && std::fwrite(pixels, 1, size, stream) == size;
    if (!ok) {
        std::clearerr(stream);
    }
    return ok;
}

namespace {

// The archive's bytes on their way into the copy.
std::array<std::uint8_t, kOriginalCopyPiece> piece;

// Every byte of the archive's file, to its end, into `copy` at the same offsets.
bool copy_archive_into(std::FILE* archive, const CreatedFile& copy) {
    for (std::int64_t at = 0;;) {
        const std::int64_t got = read_stream_at(archive, at, piece.data(), piece.size());
        if (got <= 0) {
            return got == 0;
        }
        const auto size = static_cast<std::size_t>(got);
        if (write_created_file_at(copy, at, piece.data(), size) != size) {
            return false;
        }
        at += got;
    }
}

// Whether the file at `name` holds the archive's first bytes and nothing
// else, as a run that was stopped while it made the copy leaves it.
bool holds_start_of_archive(const char* name, std::FILE* archive) {
    static std::array<std::uint8_t, kOriginalCopyPiece> held;
    const ReadableFile file = open_file_to_read(name);
    if (file.outcome != OpenOutcome::opened) {
        return false;
    }
    bool same = true;
    for (std::int64_t at = 0; same;) {
        const std::size_t got = read_file(file, held.data(), held.size());
        if (got == 0) {
            break;
        }
        same = read_stream_at(archive, at, piece.data(), got) == static_cast<std::int64_t>(got) &&
               std::memcmp(held.data(), piece.data(), got) == 0;
        at += static_cast<std::int64_t>(got);
    }
    close_file(file);
    return same;
}

}  // namespace

OriginalCopy keep_original(std::FILE* archive) {
    switch (look_up_entry(kOriginalFileName.data())) {
        case EntryLookup::present:
            return OriginalCopy::left;
        case EntryLookup::unknown:
            // Not known to be free: nothing is made where something may stand.
            return OriginalCopy::not_written;
        case EntryLookup::absent:
            break;
    }
    const char* const partial = kPartialOriginalFileName.data();
    // What a stopped run left there gives way to the new copy; anything else
    // stays. (Under wine, removing a Unix link removes the file it leads to.)
    if (look_up_entry(partial) != EntryLookup::absent &&
        !holds_start_of_archive(partial, archive)) {
        return OriginalCopy::not_written;
    }
    const CreatedFile copy = create_file_anew(partial);
    if (copy.outcome != CreateOutcome::created) {
        return OriginalCopy::not_written;
    }
    const bool whole = copy_archive_into(archive, copy) && flush_created_file(copy);
    const bool closed = close_created_file(copy);
    const RenameOutcome named = whole && closed
                                    ? rename_without_replacing(partial, kOriginalFileName.data())
                                    : RenameOutcome::failed;
    switch (named) {
        case RenameOutcome::renamed:
            return OriginalCopy::made;
        case RenameOutcome::taken:
            // An entry of that name appeared meanwhile: it is left as it is.
            remove_entry(partial);
            return OriginalCopy::left;
        case RenameOutcome::failed:
            remove_entry(partial);
            return OriginalCopy::not_written;
    }
    return OriginalCopy::not_written;
}

void print_original_note(const ArchiveUpdate& update) {
    switch (update.original) {
        case OriginalCopy::made:
            std::fputs(kOriginalKeptNote.data(), stdout);
            break;
        case OriginalCopy::not_written:
            std::fputs(kOriginalNotWrittenNote.data(), stdout);
            break;
        case OriginalCopy::to_keep:
        case OriginalCopy::left:
            break;
    }
}

bool finish_archive(std::FILE* archive) {
    const bool flushed = flush_to_device(archive);
    return std::fclose(archive) == 0 && flushed;
}

bool archive_replaced(const ArchiveUpdate& update, const char* path) {
    const NameIdentity now = identity_of_name(path);
    switch (now.reaches) {
        case NameReaches::file:
            return now.identity != update.identity;
        case NameReaches::nothing:
            return true;
        case NameReaches::unknown:
            // The files' own lines say what the lookup's cause did to them.
            return false;
    }
    return false;
}

}  // namespace rs
