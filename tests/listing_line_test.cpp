// SPDX-License-Identifier: MIT
// rs_extract's listing line, made without printf, against the format it
// stands for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "archive_format/archive_image.h"
#include "rs_extract/extract.h"

namespace rs {
namespace {

// Offsets of one to six hexadecimal digits, letters among them, the
// narrowest and the widest pictures, and format bytes of both layouts.
TEST(ListingLine, IsTheTextOfItsFormat) {
    struct Case {
        std::int32_t offset;
        int width;
        int height;
        std::uint8_t format;
        std::int32_t image_number;
    };
    const Case cases[] = {
        {0, 1, 1, kFormatTwoBytePixels, 0},
        {0xF, kMaxImageWidth, kMaxImageHeight, kFormatFourBytePixelsLast, 7},
        {0x1A2B3, 16, 8, 27, 42},
        {0x100000, kMaxImageWidth, 1, kFormatTwoBytePixels, 999},
        {kArchiveCapacity - kRecordHeaderSize, 1, kMaxImageHeight, kFormatFourBytePixelsFirst,
         2'604},
    };
    for (const Case& c : cases) {
        const PixelLayout layout = *record_pixel_layout(c.format);
        const ImageRecord record{.offset = c.offset,
                                 .format = c.format,
                                 .layout = layout,
                                 .width = c.width,
                                 .height = c.height,
                                 .bytes_per_pixel = layout_bytes_per_pixel(layout),
                                 .image_number = c.image_number};
        const ImageFileName name = image_file_name(c.image_number);
        char expected[kListingLineCapacity + 1];
        std::snprintf(expected, sizeof expected, "0x%6X: %s  [%dx%d] (%d bit)\n",
                      static_cast<unsigned>(c.offset), name.data(), c.width, c.height, c.format);
        char line[kListingLineCapacity];
        const std::size_t size = listing_line(record, name.data(), line);
        EXPECT_EQ(std::string(line, size), expected);
    }
}

}  // namespace
}  // namespace rs
