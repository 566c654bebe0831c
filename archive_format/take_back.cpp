#include "archive_format/take_back.h"

#include <algorithm>
#include <cstring>

namespace rs {

namespace {

// Whether the archive held exactly these bytes at the load where they would
// be written. Past the loaded bytes the image reads as 0, as the extracted
// picture showed them: a file that gives those zeros back is unchanged, and
// writing it would only make the archive longer.
bool archive_holds_pixels(const ArchiveImage& image, const ImageRecord& record,
                          const std::uint8_t* pixels) {
    const std::int32_t start = pixel_data_offset(record);
    const std::int32_t size = written_pixel_size(record);
    return std::memcmp(pixels, image.data.data() + start, static_cast<std::size_t>(size)) == 0;
}

}  // namespace

std::int32_t written_pixel_size(const ImageRecord& record) {
    return std::min(pixel_data_size(record), kArchiveCapacity - pixel_data_offset(record));
}

TakeBack judge_take_back(const std::uint8_t* file, std::size_t size, const ArchiveImage& image,
                         const ImageRecord& record, TakeBackBuffers& buffers) {
    if (size < static_cast<std::size_t>(kTgaHeaderSize)) {
        return TakeBack::short_header;
    }
    TgaHeader header;
    std::memcpy(header.bytes.data(), file, header.bytes.size());
    if (!tga_form_ok(header)) {
        return TakeBack::bad_form;
    }
    const int file_bytes_per_pixel = tga_geometry_bytes_per_pixel(header, record);
    const std::int32_t block_size = file_bytes_per_pixel * record.width * record.height;
    if (file_bytes_per_pixel == 0 || block_size > kPixelBufferCapacity) {
        return TakeBack::bad_geometry;
    }
    if (size < static_cast<std::size_t>(kTgaHeaderSize + block_size)) {
        return TakeBack::short_pixel_block;
    }
    tga_pixels_to_record(file + kTgaHeaderSize, file_bytes_per_pixel, tga_rows_top_first(header),
                         image, record, buffers.record_pixels.data());
    return archive_holds_pixels(image, record, buffers.record_pixels.data()) ? TakeBack::unchanged
                                                                             : TakeBack::changes;
}

}  // namespace rs
