#include "archive_format/take_back.h"

#include <algorithm>
#include <cstring>
#include <optional>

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
    const std::optional<TgaEncoding> encoding = tga_encoding(header);
    if (!encoding) {
        return TakeBack::bad_form;
    }
    const int file_bytes_per_pixel = tga_geometry_bytes_per_pixel(header, *encoding, record);
    if (file_bytes_per_pixel == 0) {
        return TakeBack::bad_geometry;
    }
    // The pixels as stored, behind the image ID, which is skipped; none when
    // the file ends inside the ID.
    const auto block_offset = static_cast<std::size_t>(tga_pixel_block_offset(header));
    const std::uint8_t* stored = file + std::min(size, block_offset);
    const std::size_t stored_size = size - std::min(size, block_offset);
    const std::int32_t pixel_count = record.width * record.height;
    const std::uint8_t* block = stored;
    switch (*encoding) {
        case TgaEncoding::uncompressed: {
            const std::int32_t block_size = file_bytes_per_pixel * pixel_count;
            if (block_size > kPixelBufferCapacity) {
                return TakeBack::bad_geometry;
            }
            if (stored_size < static_cast<std::size_t>(block_size)) {
                return TakeBack::short_pixel_block;
            }
            break;
        }
        case TgaEncoding::run_length:
            if (!tga_decode_run_length(stored, stored_size, file_bytes_per_pixel, pixel_count,
                                       buffers.decoded_block.data())) {
                return TakeBack::short_pixel_block;
            }
            block = buffers.decoded_block.data();
            break;
    }
    tga_pixels_to_record(block, file_bytes_per_pixel, tga_rows_top_first(header), image, record,
                         buffers.record_pixels.data());
    return archive_holds_pixels(image, record, buffers.record_pixels.data()) ? TakeBack::unchanged
                                                                             : TakeBack::changes;
}

}  // namespace rs
