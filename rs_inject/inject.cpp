#include "rs_inject/inject.h"

#include <algorithm>

#include "archive_format/tga_image.h"

namespace rs {

const char* inject_outcome_text(InjectOutcome outcome) {
    switch (outcome) {
        case InjectOutcome::written:
            return "successful\n";
        case InjectOutcome::short_header:
            return "error 1\n";
        case InjectOutcome::bad_form:
            return "error 2\n";
        case InjectOutcome::bad_geometry:
            return "error 3\n";
        case InjectOutcome::short_pixel_block:
            return "error 4\n";
        case InjectOutcome::write_failed:
            return "error 5\n";
    }
    return "";
}

std::FILE* open_archive_for_update(const char* path) {
    std::FILE* archive = std::fopen(path, "rb+");
    if (archive != nullptr) {
        std::setvbuf(archive, nullptr, _IONBF, 0);
    }
    return archive;
}

void find_records_to_inject(const ArchiveImage& image, RecordsToInject& found) {
    found.count = 0;
    RecordScanner scanner(image);
    while (const std::optional<ImageRecord> record = next_record(scanner)) {
        found.last[static_cast<std::size_t>(record->image_number % kImageNameCycle)] = *record;
        found.count = record->image_number + 1;
    }
}

InjectOutcome inject_image_file(std::FILE* image_file, std::FILE* archive,
                                const ArchiveImage& image, const ImageRecord& record,
                                InjectBuffers& buffers) {
    TgaHeader header;
    if (std::fread(header.bytes.data(), 1, header.bytes.size(), image_file) !=
        header.bytes.size()) {
        return InjectOutcome::short_header;
    }
    if (!tga_form_ok(header)) {
        return InjectOutcome::bad_form;
    }
    const int file_bytes_per_pixel = tga_geometry_bytes_per_pixel(header, record);
    const std::int32_t block_size = file_bytes_per_pixel * record.width * record.height;
    if (file_bytes_per_pixel == 0 || block_size > kPixelBufferCapacity) {
        return InjectOutcome::bad_geometry;
    }
    const auto block_bytes = static_cast<std::size_t>(block_size);
    if (std::fread(buffers.pixel_block.data(), 1, block_bytes, image_file) != block_bytes) {
        return InjectOutcome::short_pixel_block;
    }

    tga_pixels_to_record(buffers.pixel_block.data(), file_bytes_per_pixel,
                         tga_rows_top_first(header), image, record, buffers.record_pixels.data());
    const std::int32_t start = pixel_data_offset(record);
    const auto size =
        static_cast<std::size_t>(std::min(pixel_data_size(record), kArchiveCapacity - start));
    const bool ok = std::fseek(archive, start, SEEK_SET) == 0 &&
                    std::fwrite(buffers.record_pixels.data(), 1, size, archive) == size &&
                    std::fflush(archive) == 0;
    if (!ok) {
        // The next record starts on a clean stream.
        std::clearerr(archive);
        return InjectOutcome::write_failed;
    }
    return InjectOutcome::written;
}

}  // namespace rs
