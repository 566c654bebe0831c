// SPDX-License-Identifier: MIT
#include "archive_format/archive_image.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace rs::test {
namespace {

struct Found {
    std::int32_t offset;
    int format;
    int width;
    int height;
    int bytes_per_pixel;
    std::int32_t image_number;

    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) {
    *os << "{offset " << f.offset << ", format " << f.format << ", " << f.width << "x" << f.height
        << ", " << f.bytes_per_pixel << " bytes, #" << f.image_number << "}";
}

std::vector<Found> scan(const Bytes& archive) {
    const auto image = image_of(archive);
    std::vector<Found> found;
    RecordScanner scanner(*image);
    while (const auto record = next_record(scanner)) {
        found.push_back({record->offset, record->format, record->width, record->height,
                         record->bytes_per_pixel, record->image_number});
    }
    EXPECT_FALSE(next_record(scanner)) << "a scan that ended must stay ended";
    return found;
}

struct ScanCase {
    const char* what;
    Bytes archive;
    std::vector<Found> expected;
};

Bytes zeros(std::size_t n) { return Bytes(n, 0); }

TEST(RecordScanner, FindsExactlyTheRecordsOfEachCase) {
    const ScanCase cases[] = {
        {"empty archive", {}, {}},
        {"four bytes of a valid header", {0x10, 0x01, 0x00, 0x01}, {}},
        {"five bytes, pixels past the end", {0x10, 0x01, 0x00, 0x01, 0x00}, {{0, 16, 1, 1, 2, 0}}},
        {"format byte 0x11", {0x11, 0x01, 0x00, 0x01, 0x00}, {}},
        {"width 320 passes", {0x10, 0x40, 0x01, 0x01, 0x00}, {{0, 16, 320, 1, 2, 0}}},
        {"width 321 fails", {0x10, 0x41, 0x01, 0x01, 0x00}, {}},
        {"height 240 passes", {0x18, 0x01, 0x00, 0xF0, 0x00}, {{0, 24, 1, 240, 4, 0}}},
        {"height 241 fails", {0x18, 0x01, 0x00, 0xF1, 0x00}, {}},
        {"width 0 fails", {0x10, 0x00, 0x00, 0x01, 0x00}, {}},
        {"height 0 fails", {0x10, 0x01, 0x00, 0x00, 0x00}, {}},
        {"width read low byte first", {0x10, 0x01, 0x40, 0x01, 0x00}, {}},
        {"two records back to back",
         Bytes{0x10, 0x01, 0x00, 0x01, 0x00, 0xAA, 0xBB, 0x18, 0x02, 0x00, 0x01, 0x00} + zeros(8),
         {{0, 16, 1, 1, 2, 0}, {7, 24, 2, 1, 4, 1}}},
        {"a header inside pixel data is never examined",
         {0x10, 0x02, 0x00, 0x01, 0x00, 0x10, 0x01, 0x00, 0x01, 0x00},
         {{0, 16, 2, 1, 2, 0}}},
        {"a header at an odd offset after refused candidates",
         Bytes{0x20, 0x20, 0x20} + record_header(25, 3, 2) + zeros(24),
         {{3, 25, 3, 2, 4, 0}}},
        {"a false header hides a real record within its 517 bytes",
         Bytes{0x20, 0x10, 0x00, 0x08, 0x00} + zeros(100) + record_header(16, 1, 1) + zeros(407) +
             record_header(16, 1, 1) + zeros(2),
         {{0, 32, 16, 8, 4, 0}, {517, 16, 1, 1, 2, 1}}},
        {"a header starting five bytes before the end",
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x01, 0x00},
         {{5, 16, 1, 1, 2, 0}}},
        {"a header cut short by the end",
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x01},
         {}},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(scan(c.archive), c.expected) << c.what;
    }
}

// The record test, held to header bytes at each limit of each field.
TEST(RecordHeader, PassesOnlyWithinEveryLimit) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, kRecordHeaderSize> header;
        bool passes;
    };
    const Case cases[] = {
        {"format 16, 1 x 1", {0x10, 0x01, 0x00, 0x01, 0x00}, true},
        {"format 0", {0x00, 0x01, 0x00, 0x01, 0x00}, false},
        {"format 15", {0x0F, 0x01, 0x00, 0x01, 0x00}, false},
        {"format 17", {0x11, 0x01, 0x00, 0x01, 0x00}, false},
        {"format 23", {0x17, 0x01, 0x00, 0x01, 0x00}, false},
        {"format 24", {0x18, 0x01, 0x00, 0x01, 0x00}, true},
        {"format 28", {0x1C, 0x01, 0x00, 0x01, 0x00}, true},
        {"format 32", {0x20, 0x01, 0x00, 0x01, 0x00}, true},
        {"format 33", {0x21, 0x01, 0x00, 0x01, 0x00}, false},
        {"format 255", {0xFF, 0x01, 0x00, 0x01, 0x00}, false},
        {"width 0", {0x10, 0x00, 0x00, 0x01, 0x00}, false},
        {"width 64, low byte first", {0x10, 0x40, 0x00, 0x01, 0x00}, true},
        {"width 256", {0x10, 0x00, 0x01, 0x01, 0x00}, true},
        {"width 320", {0x10, 0x40, 0x01, 0x01, 0x00}, true},
        {"width 321", {0x10, 0x41, 0x01, 0x01, 0x00}, false},
        {"width 512", {0x10, 0x00, 0x02, 0x01, 0x00}, false},
        {"width 16385", {0x10, 0x01, 0x40, 0x01, 0x00}, false},
        {"width 65535", {0x10, 0xFF, 0xFF, 0x01, 0x00}, false},
        {"height 0", {0x18, 0x01, 0x00, 0x00, 0x00}, false},
        {"height 240", {0x18, 0x01, 0x00, 0xF0, 0x00}, true},
        {"height 241", {0x18, 0x01, 0x00, 0xF1, 0x00}, false},
        {"height 256", {0x18, 0x01, 0x00, 0x00, 0x01}, false},
        {"height 61441", {0x18, 0x01, 0x00, 0x01, 0xF0}, false},
        {"320 x 240, format 32", {0x20, 0x40, 0x01, 0xF0, 0x00}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_record_header(c.header.data()), c.passes) << c.what;
    }
}

// Each format byte of a record, written out with its layout; every other
// byte value is no record's.
TEST(RecordHeader, FormatBytesAndTheirLayouts) {
    const std::map<int, PixelLayout> formats = {
        {16, PixelLayout::rgb565}, {24, PixelLayout::bgra}, {25, PixelLayout::bgra},
        {26, PixelLayout::bgra},   {27, PixelLayout::bgra}, {28, PixelLayout::bgra},
        {29, PixelLayout::bgra},   {30, PixelLayout::bgra}, {31, PixelLayout::bgra},
        {32, PixelLayout::bgra},
    };
    const std::map<PixelLayout, int> bytes_per_pixel = {{PixelLayout::rgb565, 2},
                                                        {PixelLayout::bgra, 4}};
    for (int value = 0; value < 256; ++value) {
        const auto format = static_cast<std::uint8_t>(value);
        const auto found = formats.find(value);
        if (found == formats.end()) {
            EXPECT_FALSE(record_pixel_layout(format)) << value;
            EXPECT_EQ(record_bytes_per_pixel(format), 0) << value;
            continue;
        }
        EXPECT_EQ(record_pixel_layout(format), found->second) << value;
        EXPECT_EQ(record_bytes_per_pixel(format), bytes_per_pixel.at(found->second)) << value;
    }
}

// The scan skips ahead to likely headers; it must yield exactly what a walk
// that applies the record test at every byte yields.
std::vector<Found> scan_byte_by_byte(const Bytes& archive) {
    const auto image = image_of(archive);
    const std::uint8_t* d = image->data.data();
    std::vector<Found> found;
    std::int32_t number = 0;
    for (std::int32_t p = 0; p + kRecordHeaderSize <= image->loaded_size;) {
        if (!is_record_header(d + p)) {
            ++p;
            continue;
        }
        const int w = read_u16le(d + p + 1);
        const int h = read_u16le(d + p + 3);
        const int bpp = record_bytes_per_pixel(d[p]);
        found.push_back({p, d[p], w, h, bpp, number++});
        p += kRecordHeaderSize + w * h * bpp;
    }
    return found;
}

std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

TEST(RecordScanner, MatchesAByteByByteWalkOnDenseCandidates) {
    // Bytes drawn mostly from values that make headers pass, so records,
    // near misses and headers inside records are all frequent: small numbers,
    // format bytes and a neighbour, and the low bytes of the largest width and
    // height and of one more.
    const std::uint8_t likely[] = {0x00,
                                   0x00,
                                   0x00,
                                   0x01,
                                   0x01,
                                   0x02,
                                   kFormatTwoBytePixels,
                                   kFormatTwoBytePixels + 1,
                                   kFormatFourBytePixelsFirst,
                                   (kFormatFourBytePixelsFirst + kFormatFourBytePixelsLast) / 2,
                                   kFormatFourBytePixelsLast,
                                   low_byte(kMaxImageWidth),
                                   low_byte(kMaxImageWidth + 1),
                                   low_byte(kMaxImageHeight),
                                   low_byte(kMaxImageHeight + 1),
                                   0xFF};
    for (std::uint8_t seed = 0; seed < 40; ++seed) {
        Bytes archive = distinct_bytes(5000 + seed * 97u, seed);
        for (auto& byte : archive) {
            byte = likely[byte % sizeof likely];
        }
        const std::vector<Found> expected = scan_byte_by_byte(archive);
        EXPECT_EQ(scan(archive), expected) << "seed " << int{seed};
    }
}

TEST(ImageFileName, KeepsThreeDigitsOfTheImageNumber) {
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, "img000.tga"},    {7, "img007.tga"},     {999, "img999.tga"},    {1000, "img000.tga"},
        {1001, "img001.tga"}, {12345, "img345.tga"}, {599185, "img185.tga"},
    };
    for (const auto& [number, name] : cases) {
        EXPECT_EQ(std::string(image_file_name(number).data()), name) << number;
    }
}

TEST(ImageFileName, TellsTheTemplatesNamesFromAllOthers) {
    struct Case {
        const char* name;
        bool significant;  // a name of the template as it is
        bool ignored;      // one when case does not count
    };
    const Case cases[] = {
        {"img000.tga", true, true},    {"img999.tga", true, true},    {"IMG003.TGA", false, true},
        {"img003.Tga", false, true},   {"img0a3.tga", false, false},  {"img03.tga", false, false},
        {"img0003.tga", false, false}, {"img003.tgax", false, false}, {"img003_tga", false, false},
        {"jmg003.tga", false, false},  {"img003.tg", false, false},   {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_image_file_name(c.name, LetterCase::significant), c.significant) << c.name;
        EXPECT_EQ(is_image_file_name(c.name, LetterCase::ignored), c.ignored) << c.name;
    }
    // Every name the template gives is one of its names.
    for (std::int32_t number = 0; number < kImageNameCycle; ++number) {
        ASSERT_TRUE(is_image_file_name(image_file_name(number).data(), LetterCase::significant));
    }
}

TEST(LoadArchiveImage, ReportsAMissingOrUnreadableArchive) {
    const WorkDir dir;
    auto image = std::make_unique<ArchiveImage>();
    EXPECT_EQ(load_archive_image(*image, (dir / kArchiveFileName).c_str()), LoadOutcome::not_found);

    std::filesystem::create_directory(dir / kArchiveFileName);
    EXPECT_EQ(load_archive_image(*image, (dir / kArchiveFileName).c_str()),
              LoadOutcome::read_failed);
}

// The names that a person gives a copy or a renamed archive, which a run
// that does not find the archive names.
TEST(NearArchiveName, IsTheArchivesNameInOtherCapitalsOrItsStemWithItsExtension) {
    const struct {
        const char* name;
        bool near;
    } cases[] = {
        {"QV7_RS.BIN", true},     {"qv7_rs.bin", true},
        {"qv7_rs.bin.bak", true}, {"QV7_rs - Copy.bin", true},
        {"QV7_rs(1).BIN", true},  {"qv7_rs.bin.original", true},
        {"QV7_rs.bin", false},    {"QV7_rs.txt", false},
        {"QV7_rs", false},        {"my QV7_rs.bin", false},
        {"QV7_r.bin", false},     {"QV7_rsbin", false},
        {"QV7-rs.bin", false},    {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_near_archive_name(c.name), c.near) << c.name;
    }
}

TEST(LoadArchiveImage, LoadsAtMostTheCapacity) {
    const WorkDir dir;
    // The last candidate examined begins 5 bytes before the capacity; a
    // header right behind the capacity is never seen.
    Bytes archive(kArchiveCapacity + 100, 0xEE);
    const Bytes seen = record_header(16, 1, 1);
    std::copy(seen.begin(), seen.end(), archive.begin() + (kArchiveCapacity - 5));
    std::copy(seen.begin(), seen.end(), archive.begin() + kArchiveCapacity);
    write_file(dir / kArchiveFileName, archive);

    auto image = std::make_unique<ArchiveImage>();
    ASSERT_EQ(load_archive_image(*image, (dir / kArchiveFileName).c_str()), LoadOutcome::loaded);
    EXPECT_EQ(image->loaded_size, kArchiveCapacity);
    EXPECT_EQ(image->data[kArchiveCapacity], 0) << "bytes behind the capacity read as 0";

    RecordScanner scanner(*image);
    const auto record = next_record(scanner);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->offset, kArchiveCapacity - 5);
    EXPECT_FALSE(next_record(scanner));
}

}  // namespace
}  // namespace rs::test
