// SPDX-License-Identifier: MIT
// The image files that the tools exchange, a small subset of TGA: an 18-byte
// header, an image ID that is skipped, no colour map, true-colour pixels
// uncompressed or run-length encoded, and the conversions between those
// pixels and a record's own.
//
// Header (multi-byte fields u16 little-endian):
//
//   byte   field                          written  required on reading
//   0      ID length                      0        any: the ID is skipped
//   1      colour map type                0        0              (form check)
//   2      image type                     2        2 or 10        (form check)
//   3-4    colour map first entry index   0        0              (form check)
//   5-6    colour map length              0        0              (form check)
//   7      colour map entry size          0        0              (form check)
//   8-9    x origin                       0        -
//   10-11  y origin                       0        -
//   12-13  width                          w        record's width  (geometry)
//   14-15  height                         h        record's height (geometry)
//   16     pixel depth in bits            32       type 2: 24 or more; type 10:
//                                                  24 or 32        (geometry)
//   17     image descriptor               0        bit 0x20 only: rows top first
//
// The ID field (byte 0 bytes) follows the header, and the pixel block
// follows the ID field.
//
// Pixel block: width * height pixels of depth >> 3 bytes each (the file's
// bytes per pixel), rows bottom row first unless the descriptor's bit 0x20
// says top row first. At 4 bytes a pixel (depths 32 to 39) a pixel is blue,
// green, red and the fourth byte. At any other size the block is read as a
// 24-bit one, rows of 3 * width bytes of blue, green, red: of a deeper file's
// block only the first 3 * width * height bytes are used, though the whole
// block is read (rs_inject refuses one larger than its pixel buffer).
//
// Image type 10 stores the same block as packets, which may run across rows:
//
//   header byte h   then
//   h & 0x80 set    one pixel, repeated (h & 0x7F) + 1 times
//   h & 0x80 clear  (h & 0x7F) + 1 pixels
//
// Records store their rows top row first, 2-byte pixels as RGB565 and 4-byte
// pixels as blue, green, red and a fourth byte that is carried but never
// interpreted. The conversions handle a 4-byte pixel as one 32-bit word whose
// little-endian bytes are those: blue in bits 0-7, green in 8-15, red in
// 16-23, the fourth byte in 24-31.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "archive_format/archive_image.h"

namespace rs {

inline constexpr int kTgaHeaderSize = 18;

// The least pixel depth, in bits, of a file that is taken back.
inline constexpr int kTgaMinPixelDepth = 24;

struct TgaHeader {
    std::array<std::uint8_t, kTgaHeaderSize> bytes{};
};

TgaHeader make_tga_header(int width, int height);

// The longest image ID: its length is one byte.
inline constexpr int kTgaMaxIdLength = 0xFF;

// The depths, in bits, at which a run-length encoded file is read: those of
// true-colour pixels without and with a fourth byte.
inline constexpr int kTgaRunLengthDepthBgr = 24;
inline constexpr int kTgaRunLengthDepthBgra = 32;

// Image types that are not true colour, which a refusal names: colour-mapped
// and greyscale, each uncompressed and run-length encoded.
inline constexpr std::uint8_t kTgaColourMapped = 1;
inline constexpr std::uint8_t kTgaRunLengthColourMapped = 9;
inline constexpr std::uint8_t kTgaGreyscale = 3;
inline constexpr std::uint8_t kTgaRunLengthGreyscale = 11;

// The header's fields, as the layout above names them.
std::uint8_t tga_colour_map_type(const TgaHeader& header);
std::uint8_t tga_image_type(const TgaHeader& header);
int tga_width(const TgaHeader& header);
int tga_height(const TgaHeader& header);
int tga_pixel_depth(const TgaHeader& header);

// How the pixel block is stored, a closed set: every use switches over it.
enum class TgaEncoding {
    uncompressed,  // image type 2
    run_length,    // image type 10
};

// The form check: true-colour with no colour map, and how its pixels are
// stored; nothing for any other file.
std::optional<TgaEncoding> tga_encoding(const TgaHeader& header);

// Where the pixel block starts: behind the header and the image ID.
int tga_pixel_block_offset(const TgaHeader& header);

// The file's bytes per pixel (depth / 8) when the header has the record's
// width and height and a depth the encoding is read at: 24 or more
// uncompressed (3 to 31 bytes), 24 or 32 run-length encoded; otherwise 0.
int tga_geometry_bytes_per_pixel(const TgaHeader& header, TgaEncoding encoding,
                                 const ImageRecord& record);

bool tga_rows_top_first(const TgaHeader& header);

// The fourth byte of a widened 2-byte pixel, which has none of its own:
// editors read it as alpha, and 0xFF shows the picture as it is, opaque.
inline constexpr std::uint32_t kOpaqueFourthByte = 0xFF000000u;

// RGB565 widened by shifts: blue = (v & 0x1F) << 3, green = ((v >> 5) & 0x3F)
// << 2, red = (v >> 11) << 3, the fourth byte 0xFF. The freed low bits are
// zero, so a full 5-bit channel (31) becomes 0xF8 and a full green (63) 0xFC.
// Each channel is masked in place and moved to its byte in one shift.
constexpr std::uint32_t rgb565_to_bgra(std::uint16_t v) {
    const std::uint32_t x = v;
    return ((x & 0x001Fu) << 3) | ((x & 0x07E0u) << 5) | ((x & 0xF800u) << 8) | kOpaqueFourthByte;
}

// Narrowed by shifts, no rounding: v = ((red >> 3) << 11) | ((green >> 2) << 5)
// | (blue >> 3), the low 3, 2 and 3 bits dropped, so widening and narrowing
// again gives back every 16-bit value. Written with masks in place, the same
// value in arithmetic that fits 16-bit vector lanes.
constexpr std::uint16_t bgr_to_rgb565(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return static_cast<std::uint16_t>(((red & 0xF8u) << 8) | ((green & 0xFCu) << 3) | (blue >> 3));
}

constexpr std::uint32_t bgr_keep_alpha(std::uint8_t blue, std::uint8_t green, std::uint8_t red,
                                       std::uint8_t fourth) {
    return static_cast<std::uint32_t>(blue) | (static_cast<std::uint32_t>(green) << 8) |
           (static_cast<std::uint32_t>(red) << 16) | (static_cast<std::uint32_t>(fourth) << 24);
}

// The record's pixel block as a 32-bit file stores it, bottom row first:
// `out` receives 4 * width * height bytes.
void record_pixels_to_tga(const ArchiveImage& image, const ImageRecord& record, std::uint8_t* out);

// Decodes run-length packets of `pixel_size` bytes a pixel (3 or 4) into the
// block an uncompressed file would hold: `out` receives pixel_count *
// pixel_size bytes, and pixels that packets give past the last are dropped.
// False when the packets' `size` bytes end before the last pixel.
bool tga_decode_run_length(const std::uint8_t* packets, std::size_t size, int pixel_size,
                           std::int32_t pixel_count, std::uint8_t* out);

// Whether `block` holds exactly what record_pixels_to_tga gives for the
// record: 4 * width * height bytes, compared row by row as they are made,
// with no copy of the whole block.
bool tga_block_is_record_pixels(const ArchiveImage& image, const ImageRecord& record,
                                const std::uint8_t* block);

// The record's new pixel data, in storage order, from a file's pixel block.
// A block of 4 bytes a pixel into a 4-byte record is copied row by row; any
// other block is read as 24-bit (see the pixel block above), and a 4-byte
// record keeps the fourth bytes it holds in the image. `out` receives
// pixel_data_size(record) bytes.
void tga_pixels_to_record(const std::uint8_t* block, int file_bytes_per_pixel, bool rows_top_first,
                          const ArchiveImage& image, const ImageRecord& record, std::uint8_t* out);

}  // namespace rs
