#include "rs_inject/archive_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive_format/take_back.h"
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
    update.identity = archive.identity;
    update.size = archive.size;
    update.outcome = UpdateOpenOutcome::opened;
    return update;
}

void print_update_open_failure(const ArchiveUpdate& update) {
    switch (update.outcome) {
        case UpdateOpenOutcome::read_only:
            std::printf("ERROR: %s cannot be opened for writing\n", kArchiveFileName);
            break;
        case UpdateOpenOutcome::load_failed:
            print_load_failure(update.load);
            break;
        case UpdateOpenOutcome::hard_linked:
            std::printf(
                "ERROR: %s has another name (a hard link, as backup snapshots make): writing it "
                "would change that copy too; make it a file of its own and run rs_inject again\n",
                kArchiveFileName);
            break;
        case UpdateOpenOutcome::opened:
            break;
    }
}

bool write_record_pixels(std::FILE* archive, const ImageRecord& record,
                         const std::uint8_t* pixels) {
    const std::int32_t start = pixel_data_offset(record);
    const auto size = static_cast<std::size_t>(written_pixel_size(record));
    // Unbuffered: the write reaches the file at once, or fails here.
    const bool ok =
        std::fseek(archive, start, SEEK_SET) == 0 && std::fwrite(pixels, 1, size, archive) == size;
    if (!ok) {
        std::clearerr(archive);
    }
    return ok;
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

void print_archive_not_written() {
    std::printf("ERROR: %s could not be written\n", kArchiveFileName);
}

void print_archive_replaced() {
    std::printf("ERROR: %s was replaced during the run: run rs_inject again\n", kArchiveFileName);
}

}  // namespace rs
