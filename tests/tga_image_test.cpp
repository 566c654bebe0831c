// SPDX-License-Identifier: MIT
#include "archive_format/tga_image.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "test_support.h"

namespace rs::test {
namespace {

using Four = std::array<std::uint8_t, 4>;

Four bytes_of(std::uint32_t word) {
    Four bytes;
    write_u32le(bytes.data(), word);
    return bytes;
}

TEST(PixelConversion, Rgb565WidensWithZeroLowBitsAndAnOpaqueFourthByte) {
    const std::pair<std::uint16_t, Four> cases[] = {
        {0xFFFF, {0xF8, 0xFC, 0xF8, 0xFF}}, {0xF800, {0x00, 0x00, 0xF8, 0xFF}},
        {0x07E0, {0x00, 0xFC, 0x00, 0xFF}}, {0x001F, {0xF8, 0x00, 0x00, 0xFF}},
        {0x8410, {0x80, 0x80, 0x80, 0xFF}}, {0x1234, {0xA0, 0x44, 0x10, 0xFF}},
        {0x0000, {0x00, 0x00, 0x00, 0xFF}},
    };
    for (const auto& [v, bgra] : cases) {
        EXPECT_EQ(bytes_of(rgb565_to_bgra(v)), bgra) << std::hex << v;
    }
}

TEST(PixelConversion, Rgb565NarrowsByDroppingLowBits) {
    struct Case {
        std::uint8_t blue, green, red;
        std::uint16_t v;
    };
    const Case cases[] = {
        {0xFF, 0x80, 0x01, 0x041F}, {0xFF, 0xFF, 0xFF, 0xFFFF}, {0x07, 0x03, 0x07, 0x0000},
        {0x08, 0x04, 0x08, 0x0821}, {0x12, 0x34, 0x56, 0x51A2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bgr_to_rgb565(c.blue, c.green, c.red), c.v) << std::hex << c.v;
    }
}

TEST(PixelConversion, Rgb565RoundTripsEveryValue) {
    for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
        const Four bgra = bytes_of(rgb565_to_bgra(static_cast<std::uint16_t>(v)));
        ASSERT_EQ(bgr_to_rgb565(bgra[0], bgra[1], bgra[2]), v);
    }
}

TEST(TgaHeader, WrittenHeaderHasTheFixedLayout) {
    const TgaHeader small = make_tga_header(1, 1);
    const std::array<std::uint8_t, 18> expected_small = {0, 0, 2, 0, 0, 0, 0, 0,    0,
                                                         0, 0, 0, 1, 0, 1, 0, 0x20, 0};
    EXPECT_EQ(small.bytes, expected_small);

    const TgaHeader large = make_tga_header(320, 240);
    EXPECT_EQ(Bytes(large.bytes.begin() + 12, large.bytes.begin() + 16),
              (Bytes{0x40, 0x01, 0xF0, 0x00}));
}

TgaHeader with_byte(int index, std::uint8_t value) {
    TgaHeader header = make_tga_header(64, 32);
    header.bytes[static_cast<std::size_t>(index)] = value;
    return header;
}

TEST(TgaHeader, FormCheckTakesTrueColourOfBothEncodingsAndSkipsTheImageId) {
    EXPECT_EQ(tga_encoding(make_tga_header(64, 32)), TgaEncoding::uncompressed);
    EXPECT_EQ(tga_encoding(with_byte(2, 0x0A)), TgaEncoding::run_length);
    // No colour map: type, first entry index, length and entry size all 0.
    for (int index = 1; index < 8; ++index) {
        if (index != 2) {
            EXPECT_EQ(tga_encoding(with_byte(index, 0x01)), std::nullopt) << "byte " << index;
        }
    }
    // No image data, colour-mapped, greyscale, and their run-length forms.
    for (const int type : {0, 1, 3, 9, 11, 0x82}) {
        EXPECT_EQ(tga_encoding(with_byte(2, static_cast<std::uint8_t>(type))), std::nullopt)
            << "image type " << type;
    }
    // The image ID is skipped: the pixel block starts behind it.
    EXPECT_EQ(tga_pixel_block_offset(make_tga_header(64, 32)), 18);
    for (const int id_length : {1, 255}) {
        const TgaHeader with_id = with_byte(0, static_cast<std::uint8_t>(id_length));
        EXPECT_EQ(tga_encoding(with_id), TgaEncoding::uncompressed);
        EXPECT_EQ(tga_pixel_block_offset(with_id), 18 + id_length);
    }
    // Neither the origin nor the descriptor is examined.
    TgaHeader moved = make_tga_header(64, 32);
    moved.bytes[8] = 7;
    moved.bytes[10] = 9;
    moved.bytes[17] = 0x20;
    EXPECT_EQ(tga_encoding(moved), TgaEncoding::uncompressed);
    EXPECT_EQ(tga_encoding(with_byte(17, 0x08)), TgaEncoding::uncompressed);
}

TEST(TgaHeader, GeometryCheckComparesWholeWordsAndGivesBytesPerPixel) {
    ImageRecord wide;
    wide.width = 320;
    wide.height = 240;
    ImageRecord narrow;
    narrow.width = 64;
    narrow.height = 240;
    for (const TgaEncoding encoding : {TgaEncoding::uncompressed, TgaEncoding::run_length}) {
        EXPECT_EQ(tga_geometry_bytes_per_pixel(make_tga_header(64, 240), encoding, wide), 0)
            << "width 64 for a record of 320";
        EXPECT_EQ(tga_geometry_bytes_per_pixel(make_tga_header(320, 240), encoding, narrow), 0);
        EXPECT_EQ(tga_geometry_bytes_per_pixel(make_tga_header(64, 241), encoding, narrow), 0);
    }

    // Depth, then bytes per pixel uncompressed and run-length encoded.
    const std::array<int, 3> depths[] = {{23, 0, 0}, {24, 3, 3},   {31, 3, 0}, {32, 4, 4},
                                         {33, 4, 0}, {39, 4, 0},   {40, 5, 0}, {48, 6, 0},
                                         {16, 0, 0}, {255, 31, 0}, {0, 0, 0}};
    TgaHeader header = make_tga_header(64, 240);
    for (const auto& [depth, uncompressed, run_length] : depths) {
        header.bytes[16] = static_cast<std::uint8_t>(depth);
        EXPECT_EQ(tga_geometry_bytes_per_pixel(header, TgaEncoding::uncompressed, narrow),
                  uncompressed)
            << depth;
        EXPECT_EQ(tga_geometry_bytes_per_pixel(header, TgaEncoding::run_length, narrow), run_length)
            << depth;
    }
}

TEST(TgaHeader, OnlyBit0x20OfTheDescriptorMeansTopRowFirst) {
    EXPECT_FALSE(tga_rows_top_first(make_tga_header(1, 1)));
    EXPECT_TRUE(tga_rows_top_first(with_byte(17, 0x20)));
    EXPECT_TRUE(tga_rows_top_first(with_byte(17, 0x28)));
    EXPECT_FALSE(tga_rows_top_first(with_byte(17, 0x18)));
}

struct Loaded {
    std::unique_ptr<ArchiveImage> image;
    ImageRecord record;
};

// An archive holding one record at offset 3.
Loaded one_record(std::uint8_t format, int width, int height, const Bytes& pixels) {
    Loaded loaded{image_of(Bytes{0xEE, 0xEE, 0xEE} + record_header(format, width, height) + pixels),
                  {}};
    RecordScanner scanner(*loaded.image);
    loaded.record = *next_record(scanner);
    return loaded;
}

Bytes exported_block(const Loaded& loaded) {
    Bytes block(static_cast<std::size_t>(4 * loaded.record.width * loaded.record.height));
    record_pixels_to_tga(*loaded.image, loaded.record, block.data());
    return block;
}

Bytes imported(const Loaded& loaded, const Bytes& block, int file_bytes_per_pixel,
               bool top_first = false) {
    Bytes out(static_cast<std::size_t>(pixel_data_size(loaded.record)));
    tga_pixels_to_record(block.data(), file_bytes_per_pixel, top_first, *loaded.image,
                         loaded.record, out.data());
    return out;
}

TEST(RecordPixelsToTga, FourBytePixelsGoOutUnchangedBottomRowFirst) {
    // P00 P01 on top, P10 P11 below.
    const Bytes p00{1, 2, 3, 4}, p01{5, 6, 7, 8}, p10{9, 10, 11, 12}, p11{13, 14, 15, 16};
    const Loaded loaded = one_record(27, 2, 2, p00 + p01 + p10 + p11);
    EXPECT_EQ(exported_block(loaded), p10 + p11 + p00 + p01);
}

TEST(RecordPixelsToTga, TwoBytePixelsWidenWithAnOpaqueFourthByte) {
    EXPECT_EQ(exported_block(one_record(16, 1, 1, {0x1F, 0x00})), (Bytes{0xF8, 0x00, 0x00, 0xFF}));
    // Top row 1234, bottom row FFFF 0000.
    const Loaded loaded = one_record(16, 2, 2, {0x34, 0x12, 0x00, 0xF8, 0xFF, 0xFF, 0x00, 0x00});
    EXPECT_EQ(exported_block(loaded), (Bytes{0xF8, 0xFC, 0xF8, 0xFF, 0, 0, 0, 0xFF,  //
                                             0xA0, 0x44, 0x10, 0xFF, 0, 0, 0xF8, 0xFF}));
}

// The check that a file already holds its picture takes the exported block
// and no other: any bit flipped anywhere in it, a 16-bit picture's dropped
// low bits and fourth bytes included, and the rows in the other order fail.
TEST(TgaBlockIsRecordPixels, TakesTheExportedBlockAndNoOther) {
    for (const Loaded& loaded : {one_record(16, 3, 2, distinct_bytes(3 * 2 * 2, 4)),
                                 one_record(27, 3, 2, distinct_bytes(3 * 2 * 4, 5))}) {
        const Bytes block = exported_block(loaded);
        EXPECT_TRUE(tga_block_is_record_pixels(*loaded.image, loaded.record, block.data()));
        for (std::size_t byte = 0; byte < block.size(); ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                Bytes changed = block;
                changed[byte] ^= static_cast<std::uint8_t>(1 << bit);
                EXPECT_FALSE(
                    tga_block_is_record_pixels(*loaded.image, loaded.record, changed.data()))
                    << "format " << int{loaded.record.format} << ", byte " << byte << ", bit "
                    << bit;
            }
        }
        const std::size_t row = block.size() / 2;
        const Bytes flipped =
            Bytes(block.begin() + static_cast<std::ptrdiff_t>(row), block.end()) +
            Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(row));
        EXPECT_FALSE(tga_block_is_record_pixels(*loaded.image, loaded.record, flipped.data()));
    }
}

TEST(TgaPixelsToRecord, ExportThenImportGivesBackTheRecordExactly) {
    const Loaded four = one_record(32, 7, 5, distinct_bytes(7 * 5 * 4, 1));
    EXPECT_EQ(imported(four, exported_block(four), 4), distinct_bytes(7 * 5 * 4, 1));

    // Every 16-bit value once, in a 256 x 256 picture cut into 240-row pieces.
    Bytes all_values(2 * 65536);
    for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
        write_u16le(&all_values[2 * v], static_cast<std::uint16_t>(v));
    }
    for (std::size_t start = 0; start < all_values.size(); start += 2 * 256 * 240) {
        const std::size_t size = std::min<std::size_t>(2 * 256 * 240, all_values.size() - start);
        const Bytes piece(all_values.begin() + static_cast<std::ptrdiff_t>(start),
                          all_values.begin() + static_cast<std::ptrdiff_t>(start + size));
        const Loaded two = one_record(16, 256, static_cast<int>(size / 512), piece);
        EXPECT_EQ(imported(two, exported_block(two), 4), piece);
    }
}

TEST(TgaPixelsToRecord, ConvertsEachDepthIntoEachRecordLayout) {
    struct Case {
        const char* what;
        std::uint8_t format;
        int width, height;
        Bytes record_pixels;  // as the archive holds them, top row first
        Bytes block;          // bottom row first
        int file_bytes_per_pixel;
        Bytes expected;
    };
    const Case cases[] = {
        // Fourth bytes A0 A1 on top, B0 B1 below; blue, green, red from the file.
        {"24-bit file keeps the record's fourth bytes",
         32,
         2,
         2,
         {1, 1, 1, 0xA0, 2, 2, 2, 0xA1, 3, 3, 3, 0xB0, 4, 4, 4, 0xB1},
         {0x30, 0x31, 0x32, 0x40, 0x41, 0x42, 0x10, 0x11, 0x12, 0x20, 0x21, 0x22},
         3,
         {0x10, 0x11, 0x12, 0xA0, 0x20, 0x21, 0x22, 0xA1, 0x30, 0x31, 0x32, 0xB0, 0x40, 0x41, 0x42,
          0xB1}},
        {"5 bytes a pixel: only the first 3 x 2 x 1 bytes of the block count",
         24,
         2,
         1,
         {0, 0, 0, 0x77, 0, 0, 0, 0x88},
         {1, 2, 3, 4, 5, 6, 9, 9, 9, 9},
         5,
         {1, 2, 3, 0x77, 4, 5, 6, 0x88}},
        {"32-bit file into 2-byte pixels, fourth bytes FF",
         16,
         2,
         1,
         {0, 0, 0, 0},
         {0xFF, 0x80, 0x01, 0xFF, 0x12, 0x34, 0x56, 0xFF},
         4,
         {0x1F, 0x04, 0xA2, 0x51}},
        {"32-bit file into 2-byte pixels, fourth bytes 0",
         16,
         2,
         1,
         {0, 0, 0, 0},
         {0xFF, 0x80, 0x01, 0x00, 0x12, 0x34, 0x56, 0x00},
         4,
         {0x1F, 0x04, 0xA2, 0x51}},
        {"24-bit file into 2-byte pixels",
         16,
         2,
         1,
         {0, 0, 0, 0},
         {0xFF, 0x80, 0x01, 0x12, 0x34, 0x56},
         3,
         {0x1F, 0x04, 0xA2, 0x51}},
        {"fourth bytes past the loaded end are 0",
         32,
         2,
         1,
         {0, 0, 0, 0x55},  // the record's second pixel lies past the loaded bytes
         {1, 2, 3, 4, 5, 6},
         3,
         {1, 2, 3, 0x55, 4, 5, 6, 0}},
    };
    for (const Case& c : cases) {
        const Loaded loaded = one_record(c.format, c.width, c.height, c.record_pixels);
        EXPECT_EQ(imported(loaded, c.block, c.file_bytes_per_pixel), c.expected) << c.what;
    }
}

TEST(TgaPixelsToRecord, TopRowFirstBlockIsNotFlipped) {
    const Bytes pixels = distinct_bytes(3 * 4 * 4, 9);
    const Loaded loaded = one_record(32, 3, 4, Bytes(pixels.size(), 0));
    EXPECT_EQ(imported(loaded, pixels, 4, true), pixels);
    const Bytes flipped = imported(loaded, pixels, 4, false);
    EXPECT_EQ(Bytes(flipped.begin(), flipped.begin() + 12), Bytes(pixels.end() - 12, pixels.end()));
}

}  // namespace
}  // namespace rs::test
