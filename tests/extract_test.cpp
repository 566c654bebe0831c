// SPDX-License-Identifier: MIT
// rs_extract run as a whole: its texts, its files and its exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "archive_format/take_back.h"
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

TEST(Extractor, ArchiveWithoutRecordsSaysThatNoPictureWasFound) {
    const Bytes archives[] = {
        {}, {0x10}, {0x10, 0x01, 0x00, 0x01}, {0x11, 0x01, 0x00, 0x01, 0x00}, Bytes(5000, 0x20)};
    for (const Bytes& archive : archives) {
        const WorkDir dir;
        write_file(dir / kArchive, archive);
        const WorkDir::Run run = dir.run_tool(kExtract);
        EXPECT_EQ(run.output, "NOTE: no picture was found in " + kArchive + "\n\nOK\n")
            << archive.size() << " bytes";
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_TRUE(entries_in(dir.path()) == (Entries{{kArchive, archive}}))
            << archive.size() << " bytes";
    }
}

TEST(Extractor, RecordPastTheEndIsWrittenWithBlackOpaquePixels) {
    const WorkDir dir;
    write_file(dir / kArchive, {0x10, 0x01, 0x00, 0x01, 0x00});
    const WorkDir::Run run = dir.run_tool(kExtract);
    EXPECT_EQ(run.output, "0x     0: " + image_name(0) + "  [1x1] (16 bit)\n\nOK\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(dir / image_name(0)), (header_bytes(1, 1) + Bytes{0, 0, 0, 0xFF}));
}

TEST(Extractor, ListsEachRecordAndWritesIts32BitFile) {
    const WorkDir dir;
    const Bytes tiny = record_bytes(16, 16, 8, 1);
    const Bytes large = record_bytes(32, 320, 240, 2);
    const Bytes odd = record_bytes(27, 5, 3, 3);
    Bytes archive = tiny;
    archive.resize(0x1A2B3, 0xEE);
    archive = archive + large + Bytes(3, 0xEE) + odd;
    write_file(dir / kArchive, archive);

    const WorkDir::Run run = dir.run_tool(kExtract);
    EXPECT_EQ(run.output, "0x     0: " + image_name(0) + "  [16x8] (16 bit)\n" +
                              "0x 1A2B3: " + image_name(1) + "  [320x240] (32 bit)\n" +
                              "0x 652BB: " + image_name(2) + "  [5x3] (27 bit)\n" + "\nOK\n");
    EXPECT_EQ(run.exit_code, 0);
    // 2-byte pixels have no fourth byte: the file's are opaque.
    const Bytes two_byte_file = read_file(dir / image_name(0));
    ASSERT_EQ(two_byte_file.size(), 18u + 16u * 8u * 4u);
    for (std::size_t at = 18 + 3; at < two_byte_file.size(); at += 4) {
        EXPECT_EQ(two_byte_file[at], 0xFF) << at;
    }
    EXPECT_EQ(read_file(dir / image_name(1)), expected_file_of_four_byte_record(large));
    EXPECT_EQ(read_file(dir / image_name(2)), expected_file_of_four_byte_record(odd));
}

// Names repeat every kImageNameCycle records, and each is written once, for
// the last record of its name, the one rs_inject takes the file back into.
// Every record keeps its listing line, in scan order; what came of a name's
// file follows the line of the record it was written for: here a folder that
// stands in the way, and a picture larger than the file size limit lets be
// written, whose earlier namesake, as large, is never written at all.
TEST(Extractor, WritesEachNameOnceForTheLastRecordOfThatName) {
    constexpr int kBlocks = 100;
    for (const int count : {kImageNameCycle + 5, 2 * kImageNameCycle + 600}) {
        const int in_the_way = count - 3;
        const int too_large = count - 2;
        Bytes archive;
        std::string output;
        Entries files;
        for (int n = 0; n < count; ++n) {
            const bool large = n == too_large || n == too_large - kImageNameCycle;
            const int side = large ? 1 : 0;
            const Bytes record =
                record_bytes(32, side * 319 + 1, side * 239 + 1, static_cast<std::uint8_t>(n));
            const std::string name = image_file_name(n).data();
            char line[80];
            std::snprintf(line, sizeof line, "0x%6X: %s  [%dx%d] (32 bit)\n",
                          static_cast<unsigned>(archive.size()), name.c_str(), side * 319 + 1,
                          side * 239 + 1);
            output += line;
            if (n == in_the_way) {
                output += left_note(name, Left::not_plain);
            } else if (n == too_large) {
                output += "ERROR: " + name + " could not be written\n";
            }
            files[name] = expected_file_of_four_byte_record(record);
            archive = archive + record;
        }
        const std::string in_the_way_name = image_file_name(in_the_way).data();
        const std::string too_large_name = image_file_name(too_large).data();
        files[in_the_way_name] = {};
        Bytes& cut = files[too_large_name];
        cut.resize(kBlocks * 1024);
        files[kArchiveFileName] = archive;

        const WorkDir dir;
        write_file(dir / kArchiveFileName, archive);
        fs::create_directory(dir / in_the_way_name);
        const WorkDir::Run run = dir.run_tool(with_file_size_limit(kExtract, kBlocks));
        EXPECT_EQ(run.output, output + repeated_names_note(count) +
                                  "\nERROR: 1 image files could not be written\n")
            << count;
        EXPECT_EQ(run.exit_code, 1) << count;
        EXPECT_TRUE(entries_in(dir.path()) == files) << count;
    }
}

// What a file that stands at a picture's name becomes is rs_inject's own
// judgement: it is written over only when rs_inject would take it back
// without changing the record, left as it is with a note when it would
// change the record or be refused, and not written at all when it holds the
// very bytes. A file that holds the start of those bytes, or none, as a write
// that failed leaves it, holds nothing else and is written whole. Each case is a record of one
// archive; the folder is compared byte for byte afterwards.
TEST(Extractor, FileThatStandsThereIsWrittenOverOnlyWhenItWouldBeTakenBackUnchanged) {
    enum class Becomes { written, kept, left };
    struct Case {
        const char* what;
        Bytes record;
        // The file that stands there, made from what rs_extract writes.
        Bytes (*before)(const Bytes& extracted);
        Becomes becomes;
    };
    const Case cases[] = {
        {"an edit", record_bytes(16, 4, 3, 1),
         [](const Bytes& file) {
             Bytes edited = file;
             edited[kTgaHeaderSize + 5] ^= 0xF8;
             return edited;
         },
         Becomes::left},
        {"the same picture at 24 bits", record_bytes(27, 5, 3, 2),
         [](const Bytes& file) { return as_24_bit(file); }, Becomes::written},
        {"a 16-bit picture saved opaque, with the bits it drops set", record_bytes(16, 3, 2, 3),
         [](const Bytes& file) {
             Bytes saved = file;
             for (std::size_t i = kTgaHeaderSize; i < saved.size(); i += 4) {
                 saved[i] |= 0x07;
                 saved[i + 1] |= 0x03;
                 saved[i + 2] |= 0x07;
                 saved[i + 3] = 0xFF;
             }
             return saved;
         },
         Becomes::written},
        {"the same picture with bytes behind it", record_bytes(16, 2, 2, 4),
         [](const Bytes& file) { return file + Bytes(26, 0x5A); }, Becomes::written},
        {"its very bytes", record_bytes(32, 3, 1, 5), [](const Bytes& file) { return file; },
         Becomes::kept},
        {"compressed (RLE)", record_bytes(32, 2, 2, 6),
         [](const Bytes& file) {
             Bytes compressed = file;
             compressed[2] = 10;
             return compressed;
         },
         Becomes::left},
        {"another width", record_bytes(16, 3, 3, 7),
         [](const Bytes& file) {
             Bytes wider = file + Bytes(3 * 4, 0x11);
             wider[12] = 4;
             return wider;
         },
         Becomes::left},
        {"cut short, as a write that failed leaves it", record_bytes(16, 3, 3, 8),
         [](const Bytes& file) { return Bytes(file.begin(), file.end() - 5); }, Becomes::written},
        {"empty", record_bytes(32, 2, 1, 9), [](const Bytes&) { return Bytes{}; },
         Becomes::written},
        {"the same picture at 24 bits, cut short", record_bytes(32, 3, 2, 11),
         [](const Bytes& file) {
             const Bytes saved = as_24_bit(file);
             return Bytes(saved.begin(), saved.end() - 5);
         },
         Becomes::left},
        {"no file", record_bytes(16, 1, 2, 10), nullptr, Becomes::written},
    };
    Bytes archive;
    for (const Case& c : cases) {
        archive = archive + c.record;
    }
    const Extraction extracted = extraction_of(archive);
    const WorkDir dir;
    write_file(dir / kArchiveFileName, archive);
    // A time long past, which only a file written again loses.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::string output;
    Entries wanted{{kArchiveFileName, archive}};
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        const std::string name = image_file_name(static_cast<std::int32_t>(n)).data();
        output += extracted.lines[n] + "\n";
        if (c.before != nullptr) {
            write_file(dir / name, c.before(extracted.files.at(name)));
            fs::last_write_time(dir / name, long_ago);
        }
        switch (c.becomes) {
            case Becomes::written:
                wanted[name] = extracted.files.at(name);
                break;
            case Becomes::left:
                output += left_note(name, Left::differs);
                [[fallthrough]];
            case Becomes::kept:
                wanted[name] = c.before(extracted.files.at(name));
                break;
        }
    }

    const WorkDir::Run run = dir.run_tool(kExtract);
    EXPECT_EQ(run.output, output + "\nOK\n");
    EXPECT_EQ(run.exit_code, 0);
    const Entries after = entries_in(dir.path());
    EXPECT_EQ(after.size(), wanted.size());
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        const std::string name = image_file_name(static_cast<std::int32_t>(n)).data();
        EXPECT_TRUE(after.count(name) == 1 && after.at(name) == wanted.at(name)) << c.what;
        const bool untouched = c.becomes != Becomes::written;
        EXPECT_EQ(fs::last_write_time(dir / name) == long_ago, untouched) << c.what;
    }
    EXPECT_EQ(after.at(kArchiveFileName), archive);
}

// A last record whose pixels run past the archive's end, which rs_extract
// writes as zeros. A file that stands at its name and holds those very bytes
// stays; the same picture at 24 bits is judged as rs_inject judges it, the
// bytes past the end as the load reads them.
TEST(Extractor, FileOfARecordPastTheEndIsJudgedAsRsInjectJudgesIt) {
    const Bytes whole = record_bytes(kFormatFourBytePixelsLast, 4, 4, 1);
    const Bytes archive(whole.begin(), whole.begin() + kRecordHeaderSize + 20);
    const std::string name = image_name(0);
    const Bytes extracted = extraction_of(archive).files.at(name);
    const auto image = image_of(archive);
    RecordScanner scanner(*image);
    const std::optional<ImageRecord> record = next_record(scanner);
    ASSERT_TRUE(record.has_value());
    const auto buffers = std::make_unique<TakeBackBuffers>();
    const Bytes at_24_bits = as_24_bit(extracted);
    const bool unchanged = judge_take_back(at_24_bits.data(), at_24_bits.size(), *image, *record,
                                           *buffers) == TakeBack::unchanged;
    const std::string line = "0x     0: " + name + "  [4x4] (32 bit)\n";
    struct Case {
        const Bytes& before;
        std::string output;
        const Bytes& after;
    };
    // Its very bytes hold nothing that the archive does not: kept as they are.
    const Case cases[] = {
        {extracted, line + "\nOK\n", extracted},
        {at_24_bits, line + (unchanged ? "" : left_note(name, Left::differs)) + "\nOK\n",
         unchanged ? extracted : at_24_bits},
    };
    for (const Case& c : cases) {
        const WorkDir dir;
        write_file(dir / kArchiveFileName, archive);
        write_file(dir / name, c.before);
        const WorkDir::Run run = dir.run_tool(kExtract);
        EXPECT_EQ(run.output, c.output) << c.before.size() << " bytes";
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(read_file(dir / name), c.after) << c.before.size() << " bytes";
    }
}

// rs_extract run where rs_inject was meant (the names look alike, and a
// double-click on the wrong program is enough): the edit stays, a note says
// so, the run ends as a clean one does, and rs_inject still takes it back.
TEST(Extractor, RunAgainAfterAnEditKeepsTheEdit) {
    const WorkDir dir;
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    const WorkDir::Run first = dir.run_tool(kExtract);
    ASSERT_EQ(first.exit_code, 0);
    const std::string name = image_name(3);
    ASSERT_EQ(dir.run(kSampleArchive + " mark " + name).exit_code, 0);
    const Entries edited = entries_in(dir.path());

    const WorkDir::Run again = dir.run_tool(kExtract);
    const std::size_t after_line = first.output.find('\n', first.output.find(name + "  [")) + 1;
    EXPECT_EQ(again.output, first.output.substr(0, after_line) + left_note(name, Left::differs) +
                                first.output.substr(after_line));
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_TRUE(entries_in(dir.path()) == edited);

    const WorkDir::Run injected = dir.run_tool(kInject);
    EXPECT_EQ(injected.exit_code, 0);
    EXPECT_NE(injected.output.find("loading " + name + " ...successful\n"), std::string::npos)
        << injected.output;
    EXPECT_EQ(extraction_of(read_file(dir / kArchiveFileName)).files.at(name), edited.at(name));
}

// Past the capacity nothing is read, and past as many pictures as names the
// names repeat: both tools say so, after the pictures' lines, and the run is
// otherwise as it was. A picture that crosses the capacity is listed and
// taken back, unchanged, as far as it was read; a header past it is never
// seen.
TEST(BothTools, SayWhatTheyPassOverPastTheirLimits) {
    auto many_notes = [](int pictures) {
        return std::pair{repeated_names_note(pictures),
                         "NOTE: " + kArchive + " holds " + std::to_string(pictures) +
                             " pictures: each file is taken back into the last picture of its "
                             "name\n"};
    };
    // `tiny` pictures, then, for a long archive, filler up to a picture whose
    // pixels cross the capacity, and 100 bytes past it with a header.
    auto archive_of = [](int tiny, bool past_the_capacity) {
        Bytes archive;
        for (int i = 0; i < tiny; ++i) {
            archive = archive + record_bytes(32, 1, 1, static_cast<std::uint8_t>(i));
        }
        if (past_the_capacity) {
            // 40 pixels, of which 20 lie past the capacity.
            archive.resize(kArchiveCapacity - kRecordHeaderSize - 80, 0xEE);
            archive = archive + record_bytes(32, 40, 1, 7) + record_bytes(16, 2, 2, 8);
            archive.resize(kArchiveCapacity + 100, 0xEE);
        }
        return archive;
    };
    const struct {
        const char* what;
        Bytes archive;
        int pictures;
        std::string extract_notes;
        std::string inject_notes;
    } cases[] = {
        {"the capacity and 100 bytes", archive_of(3, true), 4, long_note(), long_note()},
        {"5 pictures more than names", archive_of(kImageNameCycle + 5, false), kImageNameCycle + 5,
         many_notes(kImageNameCycle + 5).first, many_notes(kImageNameCycle + 5).second},
        {"both", archive_of(kImageNameCycle, true), kImageNameCycle + 1,
         long_note() + many_notes(kImageNameCycle + 1).first,
         long_note() + many_notes(kImageNameCycle + 1).second},
        {"neither: as many pictures as names, as long as the capacity",
         [&] {
             Bytes archive = archive_of(kImageNameCycle, false);
             archive.resize(kArchiveCapacity, 0xEE);
             return archive;
         }(),
         kImageNameCycle, "", ""},
    };
    for (const auto& c : cases) {
        const Extraction expected = extraction_of(c.archive);
        ASSERT_EQ(expected.lines.size(), static_cast<std::size_t>(c.pictures)) << c.what;
        const WorkDir dir;
        write_file(dir / kArchiveFileName, c.archive);
        const WorkDir::Run extracted = dir.run_tool(kExtract);
        EXPECT_TRUE(extracted.output == listing_of(expected) + c.extract_notes + "\nOK\n")
            << c.what << "\n"
            << extracted.output.substr(extracted.output.rfind("0x"));
        EXPECT_EQ(extracted.exit_code, 0) << c.what;
        const WorkDir::Run injected = dir.run_tool(kInject);
        const int taken = std::min(c.pictures, kImageNameCycle);
        EXPECT_TRUE(injected.output.ends_with("...successful\n" + c.inject_notes +
                                              changed_note({}, taken) + "\nAll OK\n"))
            << c.what << "\n"
            << injected.output.substr(injected.output.rfind("loading"));
        EXPECT_EQ(injected.exit_code, 0) << c.what;
        EXPECT_TRUE(read_file(dir / kArchiveFileName) == c.archive) << c.what;
    }
}

}  // namespace
}  // namespace rs::test
