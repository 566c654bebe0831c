// rs_extract run as a whole: its texts, its files and its exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive_format/tga_image.h"
#include "test_support.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

Bytes header_bytes(int width, int height) {
    const TgaHeader header = make_tga_header(width, height);
    return Bytes(header.bytes.begin(), header.bytes.end());
}

// A 4-byte record's file: its stored rows in reverse order.
Bytes expected_file_of_four_byte_record(const Bytes& record) {
    const int width = read_u16le(&record[1]);
    const int height = read_u16le(&record[3]);
    Bytes file = header_bytes(width, height);
    for (int row = height - 1; row >= 0; --row) {
        const auto start = record.begin() + 5 + row * width * 4;
        file.insert(file.end(), start, start + width * 4);
    }
    return file;
}

TEST(Extractor, MissingOrUnreadableArchiveEndsTheRun) {
    const WorkDir dir;
    const WorkDir::Run missing = dir.run_tool(kExtract);
    EXPECT_EQ(missing.output, "ERROR: QV7_rs.bin not found\n");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(entries_in(dir.path()).empty());

    fs::create_directory(dir / "QV7_rs.bin");
    const WorkDir::Run unreadable = dir.run_tool(kExtract);
    // Windows does not open a folder as a file at all.
    EXPECT_EQ(unreadable.output, kWindowsPrograms ? "ERROR: QV7_rs.bin not found\n"
                                                  : "ERROR: QV7_rs.bin could not be read\n");
    EXPECT_EQ(unreadable.exit_code, 1);
    EXPECT_EQ(entries_in(dir.path()), (Entries{{"QV7_rs.bin", {}}}));
}

TEST(Extractor, ArchiveWithoutRecordsSaysThatNoPictureWasFound) {
    const Bytes archives[] = {
        {}, {0x10}, {0x10, 0x01, 0x00, 0x01}, {0x11, 0x01, 0x00, 0x01, 0x00}, Bytes(5000, 0x20)};
    for (const Bytes& archive : archives) {
        const WorkDir dir;
        write_file(dir / "QV7_rs.bin", archive);
        const WorkDir::Run run = dir.run_tool(kExtract);
        EXPECT_EQ(run.output, "NOTE: no picture was found in QV7_rs.bin\n\nOK\n")
            << archive.size() << " bytes";
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_TRUE(entries_in(dir.path()) == (Entries{{"QV7_rs.bin", archive}}))
            << archive.size() << " bytes";
    }
}

TEST(Extractor, RecordPastTheEndIsWrittenWithBlackOpaquePixels) {
    const WorkDir dir;
    write_file(dir / "QV7_rs.bin", {0x10, 0x01, 0x00, 0x01, 0x00});
    const WorkDir::Run run = dir.run_tool(kExtract);
    EXPECT_EQ(run.output, "0x     0: img000.tga  [1x1] (16 bit)\n\nOK\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(dir / "img000.tga"), (header_bytes(1, 1) + Bytes{0, 0, 0, 0xFF}));
}

TEST(Extractor, ListsEachRecordAndWritesIts32BitFile) {
    const WorkDir dir;
    const Bytes tiny = record_bytes(16, 16, 8, 1);
    const Bytes large = record_bytes(32, 320, 240, 2);
    const Bytes odd = record_bytes(27, 5, 3, 3);
    Bytes archive = tiny;
    archive.resize(0x1A2B3, 0xEE);
    archive = archive + large + Bytes(3, 0xEE) + odd;
    write_file(dir / "QV7_rs.bin", archive);
    // A longer file of a record's name is replaced, not appended to.
    write_file(dir / "img001.tga", Bytes(400'000, 0x55));

    const WorkDir::Run run = dir.run_tool(kExtract);
    EXPECT_EQ(run.output,
              "0x     0: img000.tga  [16x8] (16 bit)\n"
              "0x 1A2B3: img001.tga  [320x240] (32 bit)\n"
              "0x 652BB: img002.tga  [5x3] (27 bit)\n"
              "\nOK\n");
    EXPECT_EQ(run.exit_code, 0);
    // 2-byte pixels have no fourth byte: the file's are opaque.
    const Bytes two_byte_file = read_file(dir / "img000.tga");
    ASSERT_EQ(two_byte_file.size(), 18u + 16u * 8u * 4u);
    for (std::size_t at = 18 + 3; at < two_byte_file.size(); at += 4) {
        EXPECT_EQ(two_byte_file[at], 0xFF) << at;
    }
    EXPECT_EQ(read_file(dir / "img001.tga"), expected_file_of_four_byte_record(large));
    EXPECT_EQ(read_file(dir / "img002.tga"), expected_file_of_four_byte_record(odd));
}

TEST(Extractor, NamesRepeatAfterAThousandRecordsAndTheLastOneStays) {
    const WorkDir dir;
    Bytes archive;
    // The first picture is the larger: the later one of its name must not
    // keep its tail.
    archive = record_header(32, 2, 1) + Bytes(8, 0x77);
    for (int i = 1; i < 1001; ++i) {
        archive =
            archive + record_header(32, 1, 1) +
            Bytes{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0x5A, 0xA5};
    }
    write_file(dir / "QV7_rs.bin", archive);

    const WorkDir::Run run = dir.run_tool(kExtract);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find("0x  2323: img999.tga  [1x1] (32 bit)\n"
                              "0x  232C: img000.tga  [1x1] (32 bit)\n\nOK\n"),
              std::string::npos);
    EXPECT_EQ(read_file(dir / "img000.tga"), (header_bytes(1, 1) + Bytes{0xE8, 0x03, 0x5A, 0xA5}));
    EXPECT_EQ(read_file(dir / "img001.tga"), (header_bytes(1, 1) + Bytes{0x01, 0x00, 0x5A, 0xA5}));
}

}  // namespace
}  // namespace rs::test
