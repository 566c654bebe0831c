// What the fuzz targets assert: a failed check names itself and stops the run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// true when that gives back exactly the record's bytes in the image.
inline bool export_then_import_gives_back(const rs::ArchiveImage& image,
                                          const rs::ImageRecord& record) {
    // On the heap, so that the sanitizer notices a write past either end.
    static auto* block = new std::uint8_t[rs::kMaxPixelDataSize];
    static auto* back = new std::uint8_t[rs::kMaxPixelDataSize];
    std::uint8_t scratch[rs::kTgaRowCapacity];
    const auto row_size = static_cast<std::size_t>(4 * record.width);
    for (int t = 0; t < record.height; ++t) {
        std::memcpy(block + static_cast<std::size_t>(t) * row_size,
                    rs::record_pixels_to_tga(image, record, t, scratch), row_size);
    }
    rs::tga_pixels_to_record(block, 4, false, image, record, back);
    return std::memcmp(back, image.data.data() + rs::pixel_data_offset(record),
                       static_cast<std::size_t>(rs::pixel_data_size(record))) == 0;
}
