#include "archive_format/tga_image.h"

#include <cstring>

namespace rs {

namespace {

constexpr int kImageTypeOffset = 2;
constexpr int kWidthOffset = 12;
constexpr int kHeightOffset = 14;
constexpr int kPixelDepthOffset = 16;
constexpr int kDescriptorOffset = 17;

constexpr std::uint8_t kUncompressedTrueColour = 2;
constexpr std::uint8_t kWrittenPixelDepth = 32;
constexpr std::uint8_t kTopFirstBit = 0x20;

// One row of RGB565 pixels widened to blue, green, red and a fourth byte 0.
void widen_row(const std::uint8_t* row, int width, std::uint8_t* target) {
    // The row is fetched with one memcpy first: measured, that brings the
    // record's fresh bytes in faster than the conversion loop's own loads.
    std::uint8_t source[kMaxRecordRowSize];
    std::memcpy(source, row, static_cast<std::size_t>(2 * width));
    for (int c = 0; c < width; ++c) {
        write_u32le(target + 4 * c, rgb565_to_bgra(read_u16le(source + 2 * c)));
    }
}

// One row of blue, green, red pixels `step` bytes apart, narrowed to RGB565.
// The step is a constant of each instance, which keeps the loop open to the
// compiler's vectoriser.
template <int step>
void narrow_row(const std::uint8_t* source, int width, std::uint8_t* target) {
    for (int c = 0; c < width; ++c) {
        const std::uint8_t* s = source + step * c;
        write_u16le(target + 2 * c, bgr_to_rgb565(s[0], s[1], s[2]));
    }
}

// One row of blue, green, red pixels 3 bytes apart, each given the fourth
// byte of the pixel that it replaces in `kept`.
void keep_fourth_row(const std::uint8_t* source, const std::uint8_t* kept, int width,
                     std::uint8_t* target) {
    for (int c = 0; c < width; ++c) {
        const std::uint8_t* s = source + 3 * c;
        write_u32le(target + 4 * c, bgr_keep_alpha(s[0], s[1], s[2], kept[4 * c + 3]));
    }
}

}  // namespace

TgaHeader make_tga_header(int width, int height) {
    TgaHeader header;
    header.bytes[kImageTypeOffset] = kUncompressedTrueColour;
    write_u16le(&header.bytes[kWidthOffset], static_cast<std::uint16_t>(width));
    write_u16le(&header.bytes[kHeightOffset], static_cast<std::uint16_t>(height));
    header.bytes[kPixelDepthOffset] = kWrittenPixelDepth;
    return header;
}

bool tga_form_ok(const TgaHeader& header) {
    // Bytes 0..7 as four words: 0, 2, 0, 0. Comparing word 1 whole also
    // demands that the byte after the image type is 0.
    const std::uint8_t* b = header.bytes.data();
    return read_u16le(b) == 0 && read_u16le(b + 2) == kUncompressedTrueColour &&
           read_u16le(b + 4) == 0 && read_u16le(b + 6) == 0;
}

int tga_geometry_bytes_per_pixel(const TgaHeader& header, const ImageRecord& record) {
    const std::uint8_t* b = header.bytes.data();
    const int depth = b[kPixelDepthOffset];
    if (read_u16le(b + kWidthOffset) != record.width ||
        read_u16le(b + kHeightOffset) != record.height || depth < kTgaMinPixelDepth) {
        return 0;
    }
    return depth >> 3;
}

bool tga_rows_top_first(const TgaHeader& header) {
    return (header.bytes[kDescriptorOffset] & kTopFirstBit) != 0;
}

void record_pixels_to_tga(const ArchiveImage& image, const ImageRecord& record, std::uint8_t* out) {
    const int w = record.width;
    const int row_size = w * record.bytes_per_pixel;
    const std::uint8_t* pixels = image.data.data() + pixel_data_offset(record);
    for (int t = 0; t < record.height; ++t) {
        const std::uint8_t* row = pixels + (record.height - 1 - t) * row_size;
        std::uint8_t* target = out + t * 4 * w;
        switch (record.layout) {
            case PixelLayout::rgb565:
                widen_row(row, w, target);
                break;
            case PixelLayout::bgra:
                std::memcpy(target, row, static_cast<std::size_t>(row_size));
                break;
        }
    }
}

bool tga_block_is_record_pixels(const ArchiveImage& image, const ImageRecord& record,
                                const std::uint8_t* block) {
    const int w = record.width;
    const int row_size = w * record.bytes_per_pixel;
    const std::uint8_t* pixels = image.data.data() + pixel_data_offset(record);
    for (int t = 0; t < record.height; ++t) {
        const std::uint8_t* row = pixels + (record.height - 1 - t) * row_size;
        const std::uint8_t* file_row = block + t * 4 * w;
        switch (record.layout) {
            case PixelLayout::rgb565: {
                // Every pixel of the row widened and compared, without
                // branches, so that the loop is vectorised.
                std::uint32_t differs = 0;
                for (int c = 0; c < w; ++c) {
                    differs |=
                        read_u32le(file_row + 4 * c) ^ rgb565_to_bgra(read_u16le(row + 2 * c));
                }
                if (differs != 0) {
                    return false;
                }
                break;
            }
            case PixelLayout::bgra:
                if (std::memcmp(file_row, row, static_cast<std::size_t>(row_size)) != 0) {
                    return false;
                }
                break;
        }
    }
    return true;
}

void tga_pixels_to_record(const std::uint8_t* block, int file_bytes_per_pixel, bool rows_top_first,
                          const ArchiveImage& image, const ImageRecord& record, std::uint8_t* out) {
    const int w = record.width;
    const int h = record.height;
    const int row_size = w * record.bytes_per_pixel;
    // A block of any other size than 4 bytes a pixel is read as a 24-bit one.
    const int source_step = file_bytes_per_pixel == 4 ? 4 : 3;
    const std::uint8_t* kept = image.data.data() + pixel_data_offset(record);
    // One plain loop for each kind of output pixel.
    for (int k = 0; k < h; ++k) {
        const int block_row = rows_top_first ? k : h - 1 - k;
        const std::uint8_t* source = block + block_row * w * source_step;
        std::uint8_t* target = out + k * row_size;
        switch (record.layout) {
            case PixelLayout::rgb565:
                if (source_step == 4) {
                    narrow_row<4>(source, w, target);
                } else {
                    narrow_row<3>(source, w, target);
                }
                break;
            case PixelLayout::bgra:
                if (source_step == 4) {
                    std::memcpy(target, source, static_cast<std::size_t>(row_size));
                    break;
                }
                // The fourth bytes that the record holds stay.
                keep_fourth_row(source, kept + k * row_size, w, target);
                break;
        }
    }
}

}  // namespace rs
