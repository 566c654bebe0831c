// SPDX-License-Identifier: MIT
// Whether an image file goes back into its record, and whether that changes
// the record: the one judgement that rs_inject acts on, and that rs_extract
// asks before it writes over a file that is already there. It works on the
// file's bytes as read; the tools do the reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "archive_format/archive_image.h"
#include "archive_format/tga_image.h"

namespace rs {

// The deepest image file taken back at every picture size: 5 bytes a pixel
// (depths 40 to 47). A deeper file is taken only where its pixel block fits
// the buffer, and is refused rather than read in part where it does not.
inline constexpr int kDeepestFileBytesPerPixel = 5;

// Room for that file's pixel block at the largest picture, in whole 100,000s.
inline constexpr std::int32_t kPixelBufferCapacity =
    (kDeepestFileBytesPerPixel * kMaxImagePixels + 99'999) / 100'000 * 100'000;
static_assert(kPixelBufferCapacity / kMaxImagePixels == kDeepestFileBytesPerPixel,
              "at the largest picture, a file of kDeepestFileBytesPerPixel bytes a pixel fits "
              "the pixel buffer and one a byte deeper does not");

// The longest run-length block of the largest picture: every packet one
// 32-bit pixel, 1 header byte and 4 pixel bytes. Runs only shorten it.
inline constexpr int kLongestRunLengthPixel = 1 + kTgaRunLengthDepthBgra / 8;
static_assert(kLongestRunLengthPixel * kMaxImagePixels <= kPixelBufferCapacity,
              "a run-length block of the largest picture, however it is packed, is never "
              "longer than the largest uncompressed block taken");

// The most bytes of an image file that are ever looked at: its header, the
// longest image ID and the largest pixel block taken (uncompressed; a
// run-length block is shorter). Whatever lies behind them is never read.
inline constexpr std::int32_t kImageFileReadSize =
    kTgaHeaderSize + kTgaMaxIdLength + kPixelBufferCapacity;

// Room for a decoded run-length block of the largest picture.
inline constexpr std::int32_t kDecodedBlockCapacity = kTgaRunLengthDepthBgra / 8 * kMaxImagePixels;

// A closed set: every use switches over it.
enum class TakeBack {
    changes,            // passes every check and converts to other bytes than the record holds
    unchanged,          // passes every check and converts to exactly the record's bytes
    short_header,       // fewer than 18 header bytes
    bad_form,           // a colour map, or not true-colour (image type 2 or 10)
    bad_geometry,       // other width or height, depth below 24 (run-length: not 24 or 32),
                        // or too large an uncompressed pixel block
    short_pixel_block,  // the file ends before its last pixel
};

struct TakeBackBuffers {
    // The record's new pixel data, in storage order, once a file passed.
    std::array<std::uint8_t, kMaxPixelDataSize> record_pixels{};
    // A run-length file's pixel block as an uncompressed file holds it.
    std::array<std::uint8_t, kDecodedBlockCapacity> decoded_block{};
};

// Judges the first `size` bytes of an image file (all of it, or its first
// kImageFileReadSize bytes) against the record as the archive held it at the
// load, where bytes past the loaded ones read as 0. When the file passes,
// buffers.record_pixels holds what it converts to.
TakeBack judge_take_back(const std::uint8_t* file, std::size_t size, const ArchiveImage& image,
                         const ImageRecord& record, TakeBackBuffers& buffers);

// Why a file was refused, for the note that follows its error: the first
// cause that applies among those of its judgement. A closed set: every use
// switches over it.
enum class RefusalCause {
    too_few_bytes,   // short_header: the whole file is shorter than a TGA header
    read_cut_short,  // short_header: the file is longer, but fewer bytes came
    other_format,    // bad_form: it begins with another format's signature
    palette,         // bad_form: a colour map, or a colour-mapped image type
    greyscale,       // bad_form: a greyscale image type
    other_tga,       // bad_form: any other TGA file that is not read
    other_size,      // bad_geometry: another width or height than the record's
    other_depth,     // bad_geometry: a depth that is not read, or too large a block
    ends_too_early,  // short_pixel_block: the file ends before its last pixel
};

struct Refusal {
    RefusalCause cause = RefusalCause::ends_too_early;
    std::int64_t file_size = 0;  // too_few_bytes: the file's length
    const char* format = "";     // other_format: the format's name, "PNG" ...
    int width = 0;               // other_size: the file's width and height
    int height = 0;
    int depth = 0;  // other_depth: the file's bits a pixel
};

// The cause of the refusal that judge_take_back gave as `judged` for the
// same first `size` bytes of an image file and the same record, the file's
// length being `file_size` when it was opened; nothing for a file that
// passed (changes, unchanged).
std::optional<Refusal> refusal_of(TakeBack judged, const std::uint8_t* file, std::size_t size,
                                  std::int64_t file_size, const ImageRecord& record);

// How many of a record's pixel bytes are ever written, and so compared: none
// at or past kArchiveCapacity, which were never loaded and so never shown.
std::int32_t written_pixel_size(const ImageRecord& record);

}  // namespace rs
