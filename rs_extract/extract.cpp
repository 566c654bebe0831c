#include "rs_extract/extract.h"

#include <cstdio>

#include "archive_format/tga_image.h"

namespace rs {

ExtractOutcome write_image_file(const ArchiveImage& image, const ImageRecord& record,
                                const char* file_name) {
    std::FILE* file = std::fopen(file_name, "wb");
    if (file == nullptr) {
        return ExtractOutcome::not_created;
    }
    const TgaHeader header = make_tga_header(record.width, record.height);
    bool ok = std::fwrite(header.bytes.data(), 1, header.bytes.size(), file) == header.bytes.size();
    std::uint8_t scratch[kTgaRowCapacity];
    const auto row_size = static_cast<std::size_t>(4 * record.width);
    for (int t = 0; ok && t < record.height; ++t) {
        const std::uint8_t* row = record_pixels_to_tga(image, record, t, scratch);
        ok = std::fwrite(row, 1, row_size, file) == row_size;
    }
    // Some C libraries do not report from fclose a final flush that failed.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok ? ExtractOutcome::written : ExtractOutcome::write_failed;
}

}  // namespace rs
