// SPDX-License-Identifier: MIT
// What the fuzz targets assert: a failed check names itself and stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "archive_format/archive_image.h"
#include "archive_format/tga_image.h"

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

// Exports the record as a 32-bit pixel block and imports that block again:
// true when that gives back exactly the record's bytes in the image, and the
// check that a file already holds its picture takes the block.
inline bool export_then_import_gives_back(const rs::ArchiveImage& image,
                                          const rs::ImageRecord& record) {
    // On the heap, so that the sanitizer notices a write past either end.
    static auto* block = new std::uint8_t[rs::kMaxPixelDataSize];
    static auto* back = new std::uint8_t[rs::kMaxPixelDataSize];
    rs::record_pixels_to_tga(image, record, block);
    rs::tga_pixels_to_record(block, 4, false, image, record, back);
    return std::memcmp(back, image.data.data() + rs::pixel_data_offset(record),
                       static_cast<std::size_t>(rs::pixel_data_size(record))) == 0 &&
           rs::tga_block_is_record_pixels(image, record, block);
}

// What the name of an input kept in regressions/<target>/ says it holds. The
// replay checks it before the input goes in, so that an input that no longer
// holds what its name says fails, rather than passing while it tests
// something else. Each target lists its own.
struct KeptInput {
    const char* name;
    bool (*holds)(const std::uint8_t* data, std::size_t size);
};
std::span<const KeptInput> kept_inputs();
