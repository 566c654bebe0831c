// SPDX-License-Identifier: MIT
#include "archive_format/take_back.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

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

namespace {

// The first bytes of the picture formats that are most often saved, or
// renamed, in place of a TGA file: `start` at the file's start and, where
// the format has one, `later` at byte 8.
struct Signature {
    std::string_view start;
    std::string_view later;
    const char* format;
};
constexpr std::array<Signature, 9> kSignatures = {{
    {"\x89PNG", {}, "PNG"},
    {"\xFF\xD8\xFF", {}, "JPEG"},
    {"BM", {}, "BMP"},
    {"GIF8", {}, "GIF"},
    {"8BPS", {}, "PSD"},
    {std::string_view("II*\0", 4), {}, "TIFF"},
    {std::string_view("MM\0*", 4), {}, "TIFF"},
    {"RIFF", "WEBP", "WEBP"},
    {"DDS ", {}, "DDS"},
}};
constexpr std::size_t kSignatureLaterOffset = 8;

// True for no bytes at all, as for a signature without a later part.
bool holds_at(const std::uint8_t* file, std::size_t size, std::size_t offset,
              std::string_view bytes) {
    return bytes.empty() || (offset + bytes.size() <= size &&
                             std::memcmp(file + offset, bytes.data(), bytes.size()) == 0);
}

// The format whose signature the file begins with, if any.
const char* other_format(const std::uint8_t* file, std::size_t size) {
    for (const Signature& signature : kSignatures) {
        if (holds_at(file, size, 0, signature.start) &&
            holds_at(file, size, kSignatureLaterOffset, signature.later)) {
            return signature.format;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Refusal> refusal_of(TakeBack judged, const std::uint8_t* file, std::size_t size,
                                  std::int64_t file_size, const ImageRecord& record) {
    Refusal refusal;
    TgaHeader header;
    if (size >= header.bytes.size()) {
        std::memcpy(header.bytes.data(), file, header.bytes.size());
    }
    switch (judged) {
        case TakeBack::changes:
        case TakeBack::unchanged:
            return std::nullopt;
        case TakeBack::short_header:
            refusal.file_size = file_size;
            // The bytes stopped before the file's end: its read failed.
            refusal.cause = file_size < kTgaHeaderSize ? RefusalCause::too_few_bytes
                                                       : RefusalCause::read_cut_short;
            return refusal;
        case TakeBack::bad_form: {
            const std::uint8_t type = tga_image_type(header);
            if (const char* format = other_format(file, size)) {
                refusal.cause = RefusalCause::other_format;
                refusal.format = format;
            } else if (tga_colour_map_type(header) != 0 || type == kTgaColourMapped ||
                       type == kTgaRunLengthColourMapped) {
                refusal.cause = RefusalCause::palette;
            } else if (type == kTgaGreyscale || type == kTgaRunLengthGreyscale) {
                refusal.cause = RefusalCause::greyscale;
            } else {
                refusal.cause = RefusalCause::other_tga;
            }
            return refusal;
        }
        case TakeBack::bad_geometry:
            refusal.width = tga_width(header);
            refusal.height = tga_height(header);
            refusal.depth = tga_pixel_depth(header);
            refusal.cause = refusal.width != record.width || refusal.height != record.height
                                ? RefusalCause::other_size
                                : RefusalCause::other_depth;
            return refusal;
        case TakeBack::short_pixel_block:
            refusal.cause = RefusalCause::ends_too_early;
            return refusal;
    }
    return std::nullopt;
}

}  // namespace rs
