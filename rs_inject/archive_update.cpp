#include "rs_inject/archive_update.h"

#include <algorithm>

#include "tool_run/platform.h"

namespace rs {

ArchiveUpdate open_archive_for_update(ArchiveImage& image, const char* path) {
    ArchiveUpdate update;
    std::FILE* archive = std::fopen(path, "rb+");
    if (archive == nullptr) {
        // Tell a missing or unreadable archive from one that is only read-only.
        update.load = load_archive_image(image, path);
        update.outcome = update.load == LoadOutcome::loaded ? UpdateOpenOutcome::read_only
                                                            : UpdateOpenOutcome::load_failed;
        return update;
    }
    update.load = read_archive_image(archive, image);
    if (update.load != LoadOutcome::loaded) {
        std::fclose(archive);
        return update;
    }
    update.stream = archive;
    update.outcome = UpdateOpenOutcome::opened;
    return update;
}

const char* update_open_failure_message(const ArchiveUpdate& update) {
    switch (update.outcome) {
        case UpdateOpenOutcome::read_only:
            return "ERROR: QV7_rs.bin cannot be opened for writing\n";
        case UpdateOpenOutcome::load_failed:
            return load_failure_message(update.load);
        case UpdateOpenOutcome::opened:
            break;
    }
    return "";
}

bool write_record_pixels(std::FILE* archive, const ImageRecord& record,
                         const std::uint8_t* pixels) {
    const std::int32_t start = pixel_data_offset(record);
    const auto size =
        static_cast<std::size_t>(std::min(pixel_data_size(record), kArchiveCapacity - start));
    const bool ok = std::fseek(archive, start, SEEK_SET) == 0 &&
                    std::fwrite(pixels, 1, size, archive) == size && std::fflush(archive) == 0;
    if (!ok) {
        std::clearerr(archive);
    }
    return ok;
}

bool finish_archive(std::FILE* archive, bool written) {
    const bool flushed = !written || flush_to_device(archive);
    return std::fclose(archive) == 0 && flushed;
}

}  // namespace rs
