// SPDX-License-Identifier: MIT
#include "archive_format/tga_image.h"

#include <algorithm>
#include <cstring>

namespace rs {

namespace {

constexpr int kIdLengthOffset = 0;
constexpr int kColourMapTypeOffset = 1;
constexpr int kImageTypeOffset = 2;
// Colour map first entry index, length and entry size.
constexpr int kColourMapFieldsOffset = 3;
constexpr int kColourMapFieldsEnd = 8;
constexpr int kWidthOffset = 12;
constexpr int kHeightOffset = 14;
constexpr int kPixelDepthOffset = 16;
constexpr int kDescriptorOffset = 17;

constexpr std::uint8_t kNoColourMap = 0;
constexpr std::uint8_t kUncompressedTrueColour = 2;
constexpr std::uint8_t kRunLengthTrueColour = 10;
constexpr std::uint8_t kRunPacketBit = 0x80;
constexpr std::uint8_t kPacketCountBits = 0x7F;
constexpr std::uint8_t kWrittenPixelDepth = 32;
constexpr std::uint8_t kTopFirstBit = 0x20;

// One row of RGB565 pixels widened to blue, green, red and a fourth byte 0xFF.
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

// A run's pixel `count` times, four pixels a store and the rest one at a
// time: 3-byte pixels stored one by one took twice as long (measured).
template <int pixel_size>
void fill_pixels(std::uint8_t* target, const std::uint8_t* pixel, std::int32_t count) {
    constexpr auto step = static_cast<std::size_t>(pixel_size);
    constexpr int kGroup = 4;
    std::uint8_t group[static_cast<std::size_t>(kGroup) * step];
    for (std::size_t k = 0; k < kGroup; ++k) {
        std::memcpy(group + k * step, pixel, step);
    }
    std::int32_t i = 0;
    for (; i + kGroup <= count; i += kGroup) {
        std::memcpy(target + static_cast<std::ptrdiff_t>(i) * pixel_size, group, sizeof group);
    }
    for (; i < count; ++i) {
        std::memcpy(target + static_cast<std::ptrdiff_t>(i) * pixel_size, pixel, step);
    }
}

// A raw packet's bytes in 16-byte pieces, the last one overlapping the one
// before: a memcpy of varying size, which the compiler expands to a string
// instruction, took up to twice as long at packets' sizes (measured).
void copy_bytes(std::uint8_t* target, const std::uint8_t* source, std::size_t size) {
    constexpr std::size_t kPiece = 16;
    if (size < kPiece) {
        for (std::size_t i = 0; i < size; ++i) {
            target[i] = source[i];
        }
        return;
    }
    for (std::size_t i = 0; i + kPiece < size; i += kPiece) {
        std::memcpy(target + i, source + i, kPiece);
    }
    std::memcpy(target + size - kPiece, source + size - kPiece, kPiece);
}

// The packets of one pixel size, a constant of each instance, so that a
// run's fill compiles to plain stores. The bounds are checked once a packet.
template <int pixel_size>
bool decode_packets(const std::uint8_t* packets, std::size_t size, std::int32_t pixel_count,
                    std::uint8_t* out) {
    constexpr auto step = static_cast<std::size_t>(pixel_size);
    std::size_t at = 0;
    for (std::int32_t done = 0; done < pixel_count;) {
        if (at == size) {
            return false;
        }
        const std::uint8_t h = packets[at++];
        // Pixels past the last one are never decoded.
        const std::int32_t count = std::min((h & kPacketCountBits) + 1, pixel_count - done);
        std::uint8_t* target = out + static_cast<std::ptrdiff_t>(done) * pixel_size;
        if ((h & kRunPacketBit) != 0) {
            if (size - at < step) {
                return false;
            }
            fill_pixels<pixel_size>(target, packets + at, count);
            at += step;
        } else {
            const std::size_t bytes = static_cast<std::size_t>(count) * step;
            if (size - at < bytes) {
                return false;
            }
            copy_bytes(target, packets + at, bytes);
            at += bytes;
        }
        done += count;
    }
    return true;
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

std::optional<TgaEncoding> tga_encoding(const TgaHeader& header) {
    const std::uint8_t* b = header.bytes.data();
    if (b[kColourMapTypeOffset] != kNoColourMap ||
        !std::all_of(b + kColourMapFieldsOffset, b + kColourMapFieldsEnd,
                     [](std::uint8_t byte) { return byte == 0; })) {
        return std::nullopt;
    }
    switch (b[kImageTypeOffset]) {
        case kUncompressedTrueColour:
            return TgaEncoding::uncompressed;
        case kRunLengthTrueColour:
            return TgaEncoding::run_length;
        default:
            return std::nullopt;
    }
}

std::uint8_t tga_colour_map_type(const TgaHeader& header) {
    return header.bytes[kColourMapTypeOffset];
}

std::uint8_t tga_image_type(const TgaHeader& header) { return header.bytes[kImageTypeOffset]; }

int tga_width(const TgaHeader& header) { return read_u16le(&header.bytes[kWidthOffset]); }

int tga_height(const TgaHeader& header) { return read_u16le(&header.bytes[kHeightOffset]); }

int tga_pixel_depth(const TgaHeader& header) { return header.bytes[kPixelDepthOffset]; }

int tga_pixel_block_offset(const TgaHeader& header) {
    return kTgaHeaderSize + header.bytes[kIdLengthOffset];
}

int tga_geometry_bytes_per_pixel(const TgaHeader& header, TgaEncoding encoding,
                                 const ImageRecord& record) {
    const std::uint8_t* b = header.bytes.data();
    const int depth = b[kPixelDepthOffset];
    if (read_u16le(b + kWidthOffset) != record.width ||
        read_u16le(b + kHeightOffset) != record.height) {
        return 0;
    }
    switch (encoding) {
        case TgaEncoding::uncompressed:
            return depth >= kTgaMinPixelDepth ? depth >> 3 : 0;
        case TgaEncoding::run_length:
            return depth == kTgaRunLengthDepthBgr || depth == kTgaRunLengthDepthBgra ? depth >> 3
                                                                                     : 0;
    }
    return 0;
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

bool tga_decode_run_length(const std::uint8_t* packets, std::size_t size, int pixel_size,
                           std::int32_t pixel_count, std::uint8_t* out) {
    return pixel_size == kTgaRunLengthDepthBgra / 8
               ? decode_packets<kTgaRunLengthDepthBgra / 8>(packets, size, pixel_count, out)
               : decode_packets<kTgaRunLengthDepthBgr / 8>(packets, size, pixel_count, out);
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
