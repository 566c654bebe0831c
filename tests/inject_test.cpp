// SPDX-License-Identifier: MIT
// rs_inject run as a whole: its texts, its exit codes and the archive's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive_format/tga_image.h"
#include "rs_inject/archive_update.h"
#include "test_support.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr const char* kOneFailure = "\n  0 images: successful\n  1 images: failed\n";
constexpr const char* kNoFileNote =
    "NOTE: no image file was found: rs_inject takes back the files "
    "that rs_extract wrote, in this folder\n";

Bytes slice(const Bytes& bytes, std::size_t start, std::size_t size) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                 bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
}

// Rows of `row_size` bytes in the opposite order.
Bytes flipped(const Bytes& rows, std::size_t row_size) {
    Bytes out;
    for (std::size_t end = rows.size(); end > 0; end -= row_size) {
        out = out + slice(rows, end - row_size, row_size);
    }
    return out;
}

TEST(Injector, NothingToTakeBackLeavesTheArchiveAsItWas) {
    const std::string no_picture = "NOTE: no picture was found in " + kArchive + "\n";
    const struct {
        Bytes archive;
        std::string output;
    } cases[] = {
        {{}, no_picture + "\nAll OK\n"},
        {{0x10, 0x01, 0x00, 0x01}, no_picture + "\nAll OK\n"},
        {Bytes(5000, 0x20), no_picture + "\nAll OK\n"},  // format bytes, no header
        {record_bytes(16, 3, 3, 1), kNoFileNote + std::string("\nAll OK\n")},
    };
    for (const auto& c : cases) {
        const WorkDir dir;
        write_file(dir / kArchive, c.archive);
        const WorkDir::Run run = dir.run_tool(kInject);
        EXPECT_EQ(run.output, c.output) << c.archive.size() << " bytes";
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(read_file(dir / kArchive), c.archive);
    }
}

TEST(Injector, ReadOnlyArchiveIsRefusedBeforeAnyFileIsRead) {
    AS_UNPRIVILEGED_USER_OR_SKIP(as_user);
    const WorkDir dir;
    dir.open_to_everyone();
    const Bytes archive = record_bytes(32, 1, 1, 1);
    write_file(dir / kArchive, archive);
    write_file(dir / image_name(0), tga_file(1, 1, 32, {1, 2, 3, 4}));
    fs::permissions(dir / kArchive,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Its other name comes second: only an archive open for writing is asked.
    fs::create_hard_link(dir / kArchive, dir / "backup.bin");

    const WorkDir::Run run = dir.run_tool(as_user + dir.copy_for_everyone(kInjectProgram));
    EXPECT_EQ(run.output, "ERROR: " + kArchive + " cannot be opened for writing\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read_file(dir / kArchive), archive);
}

TEST(Injector, EachFileIsCheckedBeforeItsRecordChanges) {
    // A 4 x 3 record of 4-byte pixels at offset 2.
    const Bytes record = record_bytes(32, 4, 3, 7);
    const Bytes archive = Bytes{0xEE, 0xEE} + record + Bytes{0xEE, 0xEE, 0xEE};
    const Bytes stored = slice(record, 5, 48);
    const Bytes block = distinct_bytes(48, 8);  // 32-bit, bottom row first
    const Bytes bgr = distinct_bytes(36, 9);    // 24-bit, bottom row first
    Bytes kept_fourth;
    for (std::size_t i = 0; i < 12; ++i) {
        kept_fourth = kept_fourth + slice(flipped(bgr, 12), 3 * i, 3) + Bytes{stored[4 * i + 3]};
    }
    auto with = [](Bytes file, std::size_t index, std::uint8_t value) {
        file[index] = value;
        return file;
    };
    const Bytes good = tga_file(4, 3, 32, block);
    // A run of 5 pixels across the bottom row's end, then 7 raw pixels.
    const Bytes run_length_block = slice(block, 0, 4) + slice(block, 0, 4) + slice(block, 0, 4) +
                                   slice(block, 0, 4) + slice(block, 0, 4) + slice(block, 20, 28);
    const Bytes run_length = with(
        tga_file(4, 3, 32, Bytes{0x84} + slice(block, 0, 4) + Bytes{0x06} + slice(block, 20, 28)),
        2, 10);

    // The file's first bytes as another format begins, behind which a TGA
    // header's worth of bytes follows.
    auto signed_as = [&](const std::string& signature) {
        return Bytes(signature.begin(), signature.end()) + slice(good, 0, 18);
    };
    // Why a refused file was refused, as its note says after the error line.
    const std::string name = image_name(0);
    auto note = [&](const std::string& why) { return "NOTE: " + name + " " + why + "\n"; };
    const std::string bits = " bits a pixel: save it with 24 or 32";
    const std::string palette = "has a palette (indexed colours): save it as RGB true colour";
    const std::string greyscale = "is greyscale: save it as RGB true colour";
    const std::string other_tga =
        "is not a TGA file that rs_inject reads: save it as an uncompressed or RLE true-colour TGA";
    const std::string ends = "ends before its last pixel: save the picture again";

    struct Case {
        const char* what;
        Bytes file;
        const char* outcome;
        std::string note;  // after an error line
        Bytes pixels_after;
    };
    // A row for each cause of a refusal, in the order they are asked.
    const Case cases[] = {
        {"empty file",
         {},
         "error 1\n",
         note("holds only 0 bytes, too few for a TGA file: save the picture again"),
         stored},
        {"17 header bytes", slice(good, 0, 17), "error 1\n",
         note("holds only 17 bytes, too few for a TGA file: save the picture again"), stored},
        {"PNG", signed_as("\x89PNG\r\n\x1a\n"), "error 2\n",
         note("is a PNG file: export the picture as TGA"), stored},
        {"JPEG", signed_as("\xff\xd8\xff\xe0"), "error 2\n",
         note("is a JPEG file: export the picture as TGA"), stored},
        {"BMP", signed_as("BM"), "error 2\n", note("is a BMP file: export the picture as TGA"),
         stored},
        {"GIF", signed_as("GIF89a"), "error 2\n", note("is a GIF file: export the picture as TGA"),
         stored},
        {"PSD", signed_as("8BPS"), "error 2\n", note("is a PSD file: export the picture as TGA"),
         stored},
        {"TIFF, little-endian", signed_as(std::string("II*\0", 4)), "error 2\n",
         note("is a TIFF file: export the picture as TGA"), stored},
        {"TIFF, big-endian", signed_as(std::string("MM\0*", 4)), "error 2\n",
         note("is a TIFF file: export the picture as TGA"), stored},
        {"WEBP", signed_as("RIFF\x10\0\0\0WEBP"s), "error 2\n",
         note("is a WEBP file: export the picture as TGA"), stored},
        {"DDS", signed_as("DDS "), "error 2\n", note("is a DDS file: export the picture as TGA"),
         stored},
        // RIFF without WEBP is none of the formats named: its second byte
        // reads as a colour map type.
        {"RIFF of another kind", signed_as("RIFF\x10\0\0\0WAVE"s), "error 2\n", note(palette),
         stored},
        {"a colour map", with(good, 1, 1), "error 2\n", note(palette), stored},
        {"colour-mapped", with(good, 2, 1), "error 2\n", note(palette), stored},
        {"colour-mapped, run-length encoded", with(run_length, 2, 9), "error 2\n", note(palette),
         stored},
        {"greyscale", with(good, 2, 3), "error 2\n", note(greyscale), stored},
        {"greyscale, run-length encoded", with(run_length, 2, 11), "error 2\n", note(greyscale),
         stored},
        {"colour map entry size", with(good, 7, 24), "error 2\n", note(other_tga), stored},
        {"no image data", with(good, 2, 0), "error 2\n", note(other_tga), stored},
        {"another width", tga_file(5, 3, 32, Bytes(60, 0)), "error 3\n",
         note("is 5x3, but its picture is 4x3: keep the size"), stored},
        {"a width word with its high byte set", with(good, 13, 1), "error 3\n",
         note("is 260x3, but its picture is 4x3: keep the size"), stored},
        {"another height", tga_file(4, 2, 32, Bytes(32, 0)), "error 3\n",
         note("is 4x2, but its picture is 4x3: keep the size"), stored},
        // The size comes before the depth.
        {"another height at 16 bits", tga_file(4, 2, 16, Bytes(16, 0)), "error 3\n",
         note("is 4x2, but its picture is 4x3: keep the size"), stored},
        {"16 bits a pixel", tga_file(4, 3, 16, Bytes(24, 0)), "error 3\n", note("has 16" + bits),
         stored},
        {"23 bits a pixel", tga_file(4, 3, 23, Bytes(36, 0)), "error 3\n", note("has 23" + bits),
         stored},
        {"run-length encoded at 16 bits", with(run_length, 16, 16), "error 3\n",
         note("has 16" + bits), stored},
        {"one pixel byte short", slice(good, 0, good.size() - 1), "error 4\n", note(ends), stored},
        {"run-length encoded, one pixel byte short", slice(run_length, 0, run_length.size() - 1),
         "error 4\n", note(ends), stored},
        {"32-bit, bottom row first", good, "successful\n", "", flipped(block, 16)},
        {"a footer behind the pixels", good + Bytes(26, 0x77), "successful\n", "",
         flipped(block, 16)},
        {"an image ID", with(slice(good, 0, 18), 0, 4) + Bytes(4, 0x49) + block, "successful\n", "",
         flipped(block, 16)},
        {"run-length encoded", run_length, "successful\n", "", flipped(run_length_block, 16)},
        {"top row first", tga_file(4, 3, 32, block, 0x20), "successful\n", "", block},
        {"origin and attribute bits", with(with(with(good, 8, 7), 10, 9), 17, 0x08), "successful\n",
         "", flipped(block, 16)},
        {"24-bit keeps the fourth bytes", tga_file(4, 3, 24, bgr), "successful\n", "", kept_fourth},
        {"the bytes the record holds", tga_file(4, 3, 32, flipped(stored, 16)), "successful\n", "",
         stored},
    };
    for (const Case& c : cases) {
        const WorkDir dir;
        write_file(dir / kArchive, archive);
        write_file(dir / name, c.file);
        const WorkDir::Run run = dir.run_tool(kInject);
        const bool taken = std::string(c.outcome) == "successful\n";
        std::vector<std::string> changed;
        if (c.pixels_after != stored) {
            changed.push_back(name);
        }
        const std::string kept = changed.empty() ? "" : original_kept_note();
        const std::string end =
            taken ? kept + changed_note(changed, 1) + "\nAll OK\n" : kOneFailure;
        EXPECT_EQ(run.output, "loading " + image_name(0) + " ..." + c.outcome + c.note + end)
            << c.what;
        EXPECT_EQ(run.exit_code, 0) << c.what;
        EXPECT_EQ(read_file(dir / kArchive),
                  (Bytes{0xEE, 0xEE} + slice(record, 0, 5) + c.pixels_after + Bytes(3, 0xEE)))
            << c.what;
    }
}

TEST(Injector, DirectoryOfAnImageFilesNameIsAShortFile) {
    const WorkDir dir;
    const Bytes archive = record_bytes(16, 2, 2, 1);
    write_file(dir / kArchive, archive);
    const std::string name = image_name(0);
    fs::create_directory(dir / name);
    const WorkDir::Run run = dir.run_tool(kInject);
    EXPECT_EQ(run.output, "loading " + name + " ...error 1\nNOTE: " + name +
                              " is not a plain file: save the picture as a file of that name\n" +
                              kOneFailure);
    EXPECT_EQ(read_file(dir / kArchive), archive);
}

TEST(Injector, PixelBlockLargerThanTheBufferIsRefusedAndTheLongestTakenIsReadWhole) {
    const WorkDir dir;
    const Bytes archive = record_bytes(32, 320, 240, 1);
    write_file(dir / kArchive, archive);
    // 48 bits a pixel: 460,800 bytes, all present.
    const std::string name = image_name(0);
    write_file(dir / name, tga_file(320, 240, 48, Bytes(460'800, 0x33)));
    const WorkDir::Run refused = dir.run_tool(kInject);
    EXPECT_EQ(refused.output, "loading " + name + " ...error 3\nNOTE: " + name +
                                  " has 48 bits a pixel: save it with 24 or 32\n" + kOneFailure);
    EXPECT_EQ(read_file(dir / kArchive), archive);

    // 40 bits a pixel still fits: read as 24-bit pixels.
    write_file(dir / name, tga_file(320, 240, 40, Bytes(384'000, 0x33)));
    const WorkDir::Run taken = dir.run_tool(kInject);
    EXPECT_EQ(taken.output, "loading " + name + " ...successful\n" + original_kept_note() +
                                changed_note({name}, 1) + "\nAll OK\n");
    const Bytes after = read_file(dir / kArchive);
    EXPECT_EQ(slice(after, 5, 4), (Bytes{0x33, 0x33, 0x33, archive[8]}));

    // The longest run-length file of the picture, a packet for each 32-bit
    // pixel, behind the longest image ID, is read to its last pixel.
    const Bytes block = distinct_bytes(4 * 320 * 240, 4);
    Bytes file = tga_file(320, 240, 32, Bytes(255, 0x49));
    file[0] = 255;
    file[2] = 10;
    for (std::size_t at = 0; at < block.size(); at += 4) {
        file.push_back(0x00);
        file.insert(file.end(), block.begin() + static_cast<std::ptrdiff_t>(at),
                    block.begin() + static_cast<std::ptrdiff_t>(at + 4));
    }
    write_file(dir / name, file);
    const WorkDir::Run longest = dir.run_tool(kInject);
    EXPECT_EQ(longest.output,
              "loading " + name + " ...successful\n" + changed_note({name}, 1) + "\nAll OK\n");
    EXPECT_EQ(read_file(dir / kArchive), slice(archive, 0, 5) + flipped(block, 4 * 320));

    // The largest uncompressed block taken, 31 bytes a pixel, behind the
    // longest image ID: read to its end, though its first bytes alone count.
    const WorkDir deep_dir;
    const Bytes deep_archive = record_bytes(32, 129, 100, 2);
    write_file(deep_dir / kArchive, deep_archive);
    Bytes deep = tga_file(129, 100, 255, Bytes(255, 0x49) + Bytes(31 * 129 * 100 - 1, 0x33));
    deep[0] = 255;
    write_file(deep_dir / name, deep + Bytes{0x34});
    const WorkDir::Run deepest = deep_dir.run_tool(kInject);
    EXPECT_EQ(deepest.output, "loading " + name + " ...successful\n" + original_kept_note() +
                                  changed_note({name}, 1) + "\nAll OK\n");
    write_file(deep_dir / name, deep);
    EXPECT_EQ(deep_dir.run_tool(kInject).output,
              "loading " + name + " ...error 4\nNOTE: " + name +
                  " ends before its last pixel: save the picture again\n" + kOneFailure);
}

// The note of a name that is not read, after the name.
std::string not_read_note() {
    return " was not read: only files named " + image_name(0) + " to " +
           image_name(kImageNameCycle - 1) + " are taken back\n";
}

// A name's note beside an archive of `pictures` records.
std::string no_picture_note(int pictures) {
    return " was not read: " + kArchive + " holds pictures " + image_name(0) + " to " +
           image_name(pictures - 1) + " only\n";
}

constexpr int kSixPictures = 6;

// Six 1 x 1 records of 4-byte pixels; a picture file for any of them holds
// the pixel 1, 2, 3, 4.
Bytes six_tiny_records() {
    Bytes archive;
    for (int i = 0; i < kSixPictures; ++i) {
        archive = archive + record_bytes(32, 1, 1, static_cast<std::uint8_t>(i + 1));
    }
    return archive;
}
const Bytes kTinyPicture = tga_file(1, 1, 32, {1, 2, 3, 4});

// `archive` with record `number` of six_tiny_records() holding kTinyPicture's pixel.
Bytes with_tiny_picture(Bytes archive, int number) {
    const Bytes pixel{1, 2, 3, 4};
    std::copy(pixel.begin(), pixel.end(), archive.begin() + number * 9 + 5);
    return archive;
}

TEST(Injector, NamesPicturesSavedUnderANameItDoesNotRead) {
    enum class Kind { file, folder, link_to_file, link_to_folder };
    enum class Seen { nothing, note, no_picture, read };
    struct Case {
        std::string name;
        Kind kind;
        Seen on_linux;
        Seen on_windows;           // which opens a name that differs only in case
        std::string printed = {};  // when not the name itself
        std::string beside = {};   // a file of the tool's that is there too
    };
    const std::string two = image_name(2);
    const std::string three = image_name(3);
    const std::size_t digits = kImageNameFirstDigit;
    const std::size_t digits_end = kImageNameFirstDigit + kImageNameDigits;
    const std::string zero_width = "\xe2\x80\x8b";
    const Case cases[] = {
        {two, Kind::file, Seen::read, Seen::read},
        {image_name(500), Kind::file, Seen::no_picture, Seen::no_picture},  // no such record
        {upper_case(image_name(500)), Kind::file, Seen::note, Seen::no_picture},
        {"img002.TGA.bak", Kind::file, Seen::nothing, Seen::nothing},
        {"img002.png", Kind::file, Seen::note, Seen::note},
        {"img002 copy.tga", Kind::file, Seen::note, Seen::note},
        {"Copy of " + two, Kind::file, Seen::note, Seen::note},
        {"edited_img002.png", Kind::file, Seen::note, Seen::note},
        {"img5.tga", Kind::file, Seen::note, Seen::note},
        // A digit more than the names have.
        {with_inserted(two, digits, "0"), Kind::file, Seen::note, Seen::note},
        {"img002.xcf", Kind::file, Seen::note, Seen::note},
        {upper_case(three), Kind::file, Seen::note, Seen::read},
        {with_inserted(three.substr(0, digits_end), digits_end, ".Tga"), Kind::file, Seen::note,
         Seen::read},
        {upper_case(two), Kind::file, Seen::note, Seen::note, "", two},
        // Windows programs do not see these endings: Windows drops them when
        // a file is made.
        {two + " ", Kind::file, Seen::note, Seen::nothing},
        {two + ".", Kind::file, Seen::note, Seen::nothing},
        {with_inserted(two, digits_end - 1, zero_width), Kind::file, Seen::note, Seen::note,
         with_inserted(two, digits_end - 1, "?")},
        // A zero-width space between the letters and the digits.
        {with_inserted(two, digits, zero_width), Kind::file, Seen::note, Seen::note,
         with_inserted(two, digits, "?")},
        {with_inserted(two, digits_end, "\xc2\x9b"), Kind::file, Seen::note, Seen::note,
         with_inserted(two, digits_end, "?")},
        {with_inserted(two, digits_end, "\x9b"), Kind::file, Seen::note, Seen::note,
         with_inserted(two, digits_end, "?")},
        {with_inserted(two, digits_end, "\xff\xfe"), Kind::file, Seen::note, Seen::note,
         with_inserted(two, digits_end, "??")},
        {"image002.png", Kind::file, Seen::nothing, Seen::nothing},
        {"img.png", Kind::file, Seen::nothing, Seen::nothing},
        {"img002.png", Kind::folder, Seen::nothing, Seen::nothing},
        {"img002.png", Kind::link_to_file, Seen::note, Seen::note},
        {"img002.png", Kind::link_to_folder, Seen::nothing, Seen::nothing},
    };
    const Bytes archive = six_tiny_records();
    for (const Case& c : cases) {
        const std::string& name = c.name;
        const std::string what = name + " as kind " + std::to_string(static_cast<int>(c.kind));
        const WorkDir dir;
        write_file(dir / kArchive, archive);
        switch (c.kind) {
            case Kind::file:
                write_file(dir / name, kTinyPicture);
                break;
            case Kind::folder:
                fs::create_directory(dir / name);
                break;
            case Kind::link_to_file:
                write_file(dir / "edited.tga", kTinyPicture);
                fs::create_symlink("edited.tga", dir / name);
                break;
            case Kind::link_to_folder:
                fs::create_directory(dir / "pictures");
                fs::create_symlink("pictures", dir / name);
                break;
        }
        if (!c.beside.empty()) {
            write_file(dir / c.beside, kTinyPicture);
        }
        const Entries before = entries_in(dir.path());

        const WorkDir::Run run = dir.run_tool(kInject);
        const Seen seen = kWindowsPrograms ? c.on_windows : c.on_linux;
        const std::string read_name = !c.beside.empty() ? c.beside : seen == Seen::read ? name : "";
        const int number = read_name.empty() ? -1 : image_name_number(read_name);
        const std::string loading =
            number < 0 ? "" : "loading " + image_name(number) + " ...successful\n";
        const std::string printed = !c.printed.empty() ? c.printed : name;
        const std::string note = seen == Seen::note ? "NOTE: " + printed + not_read_note()
                                 : seen == Seen::no_picture
                                     ? "NOTE: " + printed + no_picture_note(kSixPictures)
                                     : "";
        std::string expected = loading + note;
        expected +=
            number < 0 ? kNoFileNote : original_kept_note() + changed_note({image_name(number)}, 1);
        EXPECT_EQ(run.output, expected + "\nAll OK\n") << what;
        EXPECT_EQ(run.exit_code, 0) << what;
        Entries after = before;
        if (number >= 0) {
            after[kArchive] = with_tiny_picture(archive, number);
            after[kOriginalFileName.data()] = archive;
        }
        EXPECT_TRUE(entries_in(dir.path()) == after) << what;
    }
}

TEST(Injector, NamesUnreadPicturesInByteOrderAfterTheLastRecord) {
    const WorkDir dir;
    const Bytes archive = six_tiny_records();
    write_file(dir / kArchive, archive);
    // One of them with a digit more than the names have.
    std::vector<std::string> unread = {"img5.tga", "img002.png", "Img9.JPEG", "img002 copy.tga",
                                       with_inserted(image_name(2), kImageNameFirstDigit, "0")};
    for (const std::string& name : unread) {
        write_file(dir / name, kTinyPicture);
    }
    write_file(dir / image_name(4), kTinyPicture);
    const WorkDir::Run run = dir.run_tool(kInject);
    std::sort(unread.begin(), unread.end());
    std::string notes;
    for (const std::string& name : unread) {
        notes += "NOTE: " + name + not_read_note();
    }
    EXPECT_EQ(run.output, "loading " + image_name(4) + " ...successful\n" + notes +
                              original_kept_note() + changed_note({image_name(4)}, 1) +
                              "\nAll OK\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(dir / kArchive), with_tiny_picture(archive, 4));
}

// Beside an archive of 8 pictures: names of the template past the last
// picture, a name with a character that does not show, and, on Windows, two
// files whose names are img004.tga in other capitals, of which opening the
// name would find one the folder chooses: none of them is read, and each is
// named, among the other notes in byte order.
TEST(Injector, NamesNamesWithoutPictureAndNamesOfSeveralFiles) {
    constexpr int kPictures = 8;
    Bytes archive;
    for (int i = 0; i < kPictures; ++i) {
        archive = archive + record_bytes(32, 1, 1, static_cast<std::uint8_t>(i + 1));
    }
    const WorkDir dir;
    write_file(dir / kArchive, archive);
    const std::string edited = image_name(3);
    const std::string past_the_last = image_name(kPictures);
    const std::string far_past = image_name(20);
    const std::string capitals = upper_case(image_name(4));
    const std::string capital = upper_case(image_name(4).substr(0, 1)) + image_name(4).substr(1);
    const std::string hidden = image_name(2);
    for (const std::string& name :
         {edited, past_the_last, far_past,
          with_inserted(hidden, kImageNameFirstDigit, "\xe2\x80\x8b"), capital, capitals}) {
        write_file(dir / name, kTinyPicture);
    }
    const std::string no_picture = no_picture_note(kPictures);
    const std::string several =
        " was not read: more than one file has this name in other capitals: keep one\n";
    const std::string variants = kWindowsPrograms ? several : not_read_note();
    const WorkDir::Run run = dir.run_tool(kInject);
    EXPECT_EQ(run.output, "loading " + edited + " ...successful\n" + "NOTE: " + capitals +
                              variants + "NOTE: " + capital + variants + "NOTE: " + past_the_last +
                              no_picture + "NOTE: " + far_past + no_picture + "NOTE: " +
                              with_inserted(hidden, kImageNameFirstDigit, "?") + not_read_note() +
                              original_kept_note() + changed_note({edited}, 1) + "\nAll OK\n");
    EXPECT_EQ(run.exit_code, 0);
    Bytes expected = archive;
    const Bytes pixel{1, 2, 3, 4};
    std::copy(pixel.begin(), pixel.end(), expected.begin() + 3 * 9 + 5);
    EXPECT_EQ(read_file(dir / kArchive), expected);
}

TEST(Injector, ControlCharactersOfAnUnreadNameArePrintedAsQuestionMarks) {
    if (kWindowsPrograms) {
        GTEST_SKIP() << "Windows allows no control characters in names";
    }
    const WorkDir dir;
    write_file(dir / kArchive, {});
    write_file(dir / "img0\n\x1b[0mAll OK.png", kTinyPicture);
    EXPECT_EQ(dir.run_tool(kInject).output, "NOTE: img0??[0mAll OK.png" + not_read_note() +
                                                "NOTE: no picture was found in " + kArchive +
                                                "\n\nAll OK\n");
}

// Extract, then inject every file unchanged.
Bytes unchanged_cycle(const Bytes& archive, std::string* inject_output = nullptr) {
    const WorkDir dir;
    write_file(dir / kArchive, archive);
    EXPECT_EQ(dir.run_tool(kExtract).exit_code, 0);
    const WorkDir::Run run = dir.run_tool(kInject);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.output.ends_with("\nAll OK\n")) << run.output;
    if (inject_output != nullptr) {
        *inject_output = run.output;
    }
    return read_file(dir / kArchive);
}

TEST(Injector, UnchangedFilesGiveBackEveryByte) {
    const WorkDir dir;
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    const Bytes sample = read_file(dir / kArchive);
    std::string output;
    EXPECT_EQ(unchanged_cycle(sample, &output), sample);
    const std::string last = pictures_of(sample).back().file;
    EXPECT_NE(output.find("loading " + last + " ...successful\n"), std::string::npos);

    // A false header in other bytes, records of both layouts, and a last
    // record whose pixels run past the end.
    const Bytes tricky = Bytes{1, 2, 3} + Bytes{0x20, 0x10, 0x00, 0x08, 0x00} + Bytes(300, 0x10) +
                         record_bytes(16, 9, 7, 1) + Bytes(212, 0xAB) + record_bytes(26, 3, 5, 2) +
                         record_bytes(16, 1, 1, 3) + record_header(32, 6, 2) + Bytes{9, 9, 9};
    EXPECT_EQ(unchanged_cycle(tricky), tricky);
}

// The last record found, whose pixels run past the end of `archive`.
ImageRecord last_record(const Bytes& archive) {
    const auto image = image_of(archive);
    RecordScanner scanner(*image);
    ImageRecord last;
    while (const std::optional<ImageRecord> record = next_record(scanner)) {
        last = *record;
    }
    EXPECT_GT(pixel_data_offset(last) + pixel_data_size(last), static_cast<int>(archive.size()));
    return last;
}

// A record that runs past the archive's end reads as zeros there, as its
// picture showed it: taken back unchanged, it leaves the archive as it was
// and counts as no change; edited, it is written whole, and the archive grows.
TEST(Injector, ARecordPastTheEndChangesTheArchiveOnlyWhenEdited) {
    const WorkDir sample;
    ASSERT_EQ(sample.run(kSampleArchive + " make").exit_code, 0);
    const Bytes cut = record_bytes(32, 6, 2, 5);
    const struct {
        const char* what;
        Bytes archive;
        int depth;  // of the edited file
    } cases[] = {
        {"a last record cut short", record_bytes(16, 3, 2, 4) + slice(cut, 0, cut.size() - 20), 24},
        // The scan takes these for the largest picture.
        {"12 bytes that look like a record header behind the sample",
         read_file(sample / kArchive) + record_header(32, kMaxImageWidth, kMaxImageHeight) +
             distinct_bytes(7, 6),
         32},
    };
    for (const auto& c : cases) {
        const ImageRecord record = last_record(c.archive);
        const std::string name = image_file_name(record.image_number).data();
        const int pictures = record.image_number + 1;
        const WorkDir dir;
        write_file(dir / kArchive, c.archive);
        ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0) << c.what;
        const WorkDir::Run unchanged = dir.run_tool(kInject);
        EXPECT_TRUE(unchanged.output.ends_with(changed_note({}, pictures) + "\nAll OK\n"))
            << c.what << "\n"
            << unchanged.output;
        EXPECT_TRUE(read_file(dir / kArchive) == c.archive) << c.what;

        // An edit, bottom row first; a 24-bit one keeps the fourth bytes the
        // archive held, 0 past its end.
        const int w = record.width;
        const auto row = static_cast<std::size_t>(w * c.depth / 8);
        const Bytes block = distinct_bytes(row * static_cast<std::size_t>(record.height), 7);
        write_file(dir / name, tga_file(w, record.height, c.depth, block));
        Bytes pixels;
        const Bytes rows = flipped(block, row);
        const auto image = image_of(c.archive);
        for (std::size_t i = 0; i < static_cast<std::size_t>(w * record.height); ++i) {
            if (c.depth == 32) {
                pixels = pixels + slice(rows, 4 * i, 4);
            } else {
                const auto fourth = static_cast<std::size_t>(pixel_data_offset(record)) + 4 * i + 3;
                pixels = pixels + slice(rows, 3 * i, 3) + Bytes{image->data[fourth]};
            }
        }
        const WorkDir::Run edited = dir.run_tool(kInject);
        EXPECT_TRUE(edited.output.ends_with(changed_note({name}, pictures) + "\nAll OK\n"))
            << c.what << "\n"
            << edited.output;
        EXPECT_TRUE(read_file(dir / kArchive) ==
                    slice(c.archive, 0, static_cast<std::size_t>(pixel_data_offset(record))) +
                        pixels)
            << c.what;
    }
}

// The note names the files that changed the archive in the order of their
// records, the first 20 of them, and counts the rest.
TEST(Injector, NamesTheChangedPicturesInRecordOrder) {
    const struct {
        int records;
        std::vector<int> edited;  // image numbers
        std::string names_end;    // how the note's list of names ends
    } cases[] = {
        {30,
         {1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 13, 14, 15,
          16, 17, 19, 20, 21, 22, 23, 25, 26, 27, 28, 29},
         image_name(23) + " and 5 more\n"},
        {30,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         image_name(19) + "\n"},
        {30,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 29},
         image_name(19) + " and 1 more\n"},
        // The record past the last name comes after the last name's, though
        // its name sorts first.
        {kImageNameCycle + 3,
         {kImageNameCycle - 1, kImageNameCycle + 1},
         ": " + image_name(kImageNameCycle - 1) + ", " + image_name(kImageNameCycle + 1) + "\n"},
    };
    for (const auto& c : cases) {
        Bytes archive;
        for (int i = 0; i < c.records; ++i) {
            archive = archive + record_bytes(32, 1, 1, static_cast<std::uint8_t>(i));
        }
        const WorkDir dir;
        write_file(dir / kArchive, archive);
        ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
        std::vector<std::string> changed;
        Bytes expected = archive;
        for (const int n : c.edited) {
            const std::string name = image_file_name(n).data();
            Bytes file = read_file(dir / name);
            // Every bit of the pixel flipped: another picture.
            for (std::size_t i = kTgaHeaderSize; i < file.size(); ++i) {
                file[i] = static_cast<std::uint8_t>(~file[i]);
                expected[static_cast<std::size_t>(n) * 9 + 5 + i - kTgaHeaderSize] = file[i];
            }
            write_file(dir / name, file);
            changed.push_back(name);
        }
        const int taken = std::min(c.records, kImageNameCycle);
        const WorkDir::Run run = dir.run_tool(kInject);
        const std::string end = changed_note(changed, taken) + "\nAll OK\n";
        EXPECT_TRUE(run.output.ends_with(end)) << run.output;
        EXPECT_TRUE(end.find(c.names_end) != std::string::npos) << end;
        EXPECT_TRUE(read_file(dir / kArchive) == expected) << c.records;
    }
}

// An archive with another name, as `ln` or a backup's hard-link snapshot
// makes it, is not written: the other copy would change with it.
TEST(Injector, HardLinkedArchiveIsNotWritten) {
    const WorkDir dir;
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
    ASSERT_EQ(dir.run(kSampleArchive + " mark " + image_name(2)).exit_code, 0);
    const Bytes archive = read_file(dir / kArchive);
    fs::create_hard_link(dir / kArchive, dir.path().parent_path() / "backup.bin");
    const WorkDir::Run run = dir.run_tool(kInject);
    EXPECT_EQ(run.output, "ERROR: " + kArchive +
                              " has another name (a hard link, as backup snapshots make): writing "
                              "it would change that copy too; make it a file of its own and run "
                              "rs_inject again\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(read_file(dir / kArchive) == archive);
    EXPECT_EQ(fs::hard_link_count(dir / kArchive), 2u);
}

TEST(Injector, SaysHowManyPicturesChangedTheArchiveAndWritesOnlyThose) {
    const WorkDir sample;
    ASSERT_EQ(sample.run(kSampleArchive + " make").exit_code, 0);
    const Bytes archive = read_file(sample / kArchive);
    const std::vector<Picture> pictures = pictures_of(archive);
    const auto count = static_cast<int>(pictures.size());
    // The sample's third picture edited, one of 4-byte pixels, bottom row first.
    const Picture& edited_picture = pictures[2];
    const ImageRecord& record = edited_picture.record;
    ASSERT_EQ(record.layout, PixelLayout::bgra);
    const Bytes edit =
        distinct_bytes(static_cast<std::size_t>(record.width * record.height * 4), 9);
    Bytes edited = archive;
    const Bytes rows = flipped(edit, static_cast<std::size_t>(record.width * 4));
    std::copy(rows.begin(), rows.end(), edited.begin() + pixel_data_offset(record));
    const std::string refused = pictures[5].file;
    // A write at or past 400 KiB fails, as on a full disk: the last record lies there.
    const Picture& last = pictures.back();
    ASSERT_GT(pixel_data_offset(last.record), 400 * 1024);
    const std::string limited =
        "bash -c " + shell_quoted(std::string("ulimit -f 400 && ") +
                                  (kWindowsPrograms ? "trap '' XFSZ && " : "") + "exec " + kInject);

    struct Case {
        const char* what;
        std::map<std::string, Bytes> written;  // files written over the extracted ones
        bool all_removed;
        const std::string& command;
        std::map<std::string, std::string> outcomes;  // other than "successful"
        std::string end;                              // after the "loading" lines
        int exit_code;
        const Bytes& archive_after;
    };
    const std::string all_ok = "\nAll OK\n";
    const Case cases[] = {
        {"nothing edited", {}, false, kInject, {}, changed_note({}, count) + all_ok, 0, archive},
        {"one edited, one refused",
         {{edited_picture.file, tga_file(record.width, record.height, 32, edit)},
          {refused, Bytes(10, 0)}},
         false,
         kInject,
         {{refused, "error 1\nNOTE: " + refused +
                        " holds only 10 bytes, too few for a TGA file: save the picture again"}},
         original_kept_note() + changed_note({edited_picture.file}, count - 1) +
             summary(count - 1, 1),
         0,
         edited},
        {"every file removed", {}, true, kInject, {}, kNoFileNote + all_ok, 0, archive},
        {"the archive cannot be written",
         {{last.file,
           tga_file(last.record.width, last.record.height, 32,
                    distinct_bytes(
                        static_cast<std::size_t>(last.record.width * last.record.height * 4), 3))}},
         false,
         limited,
         {{last.file, "error 5"}},
         // The limit stops the copy of the archive as it was, too.
         original_not_written_note() + summary(count - 1, 1),
         1,
         archive},
    };
    for (const Case& c : cases) {
        const WorkDir dir;
        write_file(dir / kArchive, archive);
        ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
        for (const auto& [name, bytes] : c.written) {
            write_file(dir / name, bytes);
        }
        std::string loading;
        for (const Picture& picture : pictures) {
            const std::string& name = picture.file;
            if (c.all_removed) {
                fs::remove(dir / name);
                continue;
            }
            const auto outcome = c.outcomes.find(name);
            loading += "loading " + name + " ..." +
                       (outcome == c.outcomes.end() ? "successful" : outcome->second) + "\n";
        }
        // A time long past, which any write would move.
        const fs::file_time_type long_ago = fs::last_write_time(dir / kArchive) - 100h;
        fs::last_write_time(dir / kArchive, long_ago);

        const WorkDir::Run run = dir.run_tool(c.command);
        EXPECT_EQ(run.output, loading + c.end) << c.what;
        EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
        EXPECT_TRUE(read_file(dir / kArchive) == c.archive_after) << c.what;
        if (&c.archive_after == &archive) {
            EXPECT_TRUE(fs::last_write_time(dir / kArchive) == long_ago) << c.what;
        }
    }
}

TEST(Injector, OnlyTheLastRecordOfANameTakesItsFileBack) {
    const WorkDir dir;
    Bytes archive;
    constexpr int kRecords = kImageNameCycle + 1;
    for (int i = 0; i < kRecords; ++i) {
        archive = archive + record_header(16, 1, 1) +
                  Bytes{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
    }
    const std::string first = image_name(0);
    const std::string holds = "NOTE: " + kArchive + " holds " + std::to_string(kRecords) +
                              " pictures: each file is taken back into the last picture of its "
                              "name\n";
    std::string output;
    EXPECT_EQ(unchanged_cycle(archive, &output), archive);
    EXPECT_EQ(output.find("loading " + first), output.rfind("loading " + first));
    // A folder of all the names holds no picture to name; that the names
    // repeat is said.
    EXPECT_TRUE(output.ends_with("...successful\n" + holds + changed_note({}, kImageNameCycle) +
                                 "\nAll OK\n"))
        << output;

    // The first name holds the last record; editing it changes that record only.
    write_file(dir / kArchive, archive);
    ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
    for (int i = 0; i < kImageNameCycle; ++i) {
        fs::remove(dir / image_name(i));
    }
    write_file(dir / first, tga_file(1, 1, 24, {0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(dir.run_tool(kInject).output, "loading " + first + " ...successful\n" + holds +
                                                original_kept_note() + changed_note({first}, 1) +
                                                "\nAll OK\n");
    Bytes expected = archive;
    expected[kImageNameCycle * 7 + 5] = 0xFF;
    expected[kImageNameCycle * 7 + 6] = 0xFF;
    EXPECT_EQ(read_file(dir / kArchive), expected);
}

TEST(Injector, BytesBehindTheCapacityAreNeverWritten) {
    // A record whose pixels cross the capacity, in an archive longer than it.
    Bytes archive(kArchiveCapacity + 1000, 0xEE);
    const Bytes crossing = record_bytes(32, 100, 1, 4);
    std::copy(crossing.begin(), crossing.end(), archive.begin() + (kArchiveCapacity - 205));
    const Bytes after = unchanged_cycle(archive);
    EXPECT_EQ(after.size(), archive.size());
    EXPECT_TRUE(after == archive) << "the bytes behind the capacity changed";
}

// What stands, before the run, at the name of the copy of the archive as it
// was, or at the name that the copy is written under first.
enum class Stands {
    nothing,
    file,  // of the person's, or of an earlier run
    folder,
    link,            // to a file
    dangling_link,   // to nothing
    other_capitals,  // the name in lower case: the same name on Windows alone
    partial_start,  // under the first name, the archive's first bytes, as a stopped run leaves them
    partial_other,  // under the first name, a file of other bytes, longer than the archive
    partial_link,   // under the first name, a link to a file of the person's
};

// What the run does about the copy.
enum class Copy { none, kept, not_written };

// The run that first changes the archive keeps it as it was, every byte of
// it, once; a run that changes nothing keeps nothing. Whatever stands at the
// copy's name is left as it is, with no word, and so is whatever stands at
// its first name but what a stopped run left there, with the note that no
// copy was kept. On Windows the name in other capitals is the same name.
TEST(Injector, KeepsTheArchiveAsItWasOnceBeforeItsFirstChange) {
    const Bytes short_archive = six_tiny_records();
    // Bytes past the capacity are never loaded, and copied all the same.
    const Bytes long_archive = short_archive + distinct_bytes(kArchiveCapacity, 31);
    const std::string original = kOriginalFileName.data();
    const std::string partial = kPartialOriginalFileName.data();
    std::string lower_case = original;
    std::transform(lower_case.begin(), lower_case.end(), lower_case.begin(), ascii_lower);
    ASSERT_NE(lower_case, original);
    const Bytes theirs = distinct_bytes(100, 3);
    struct Case {
        const char* what;
        Stands stands;
        bool edited;
        Copy copy;
        bool long_archive = false;
        bool earlier_change = false;  // a run that changed another picture came first
    };
    const Case cases[] = {
        {"an unchanged file", Stands::nothing, false, Copy::none},
        {"the first change", Stands::nothing, true, Copy::kept},
        {"the first change of an archive longer than the capacity", Stands::nothing, true,
         Copy::kept, true},
        {"a second change", Stands::nothing, true, Copy::none, false, true},
        {"a file of that name", Stands::file, true, Copy::none},
        {"a folder of that name", Stands::folder, true, Copy::none},
        {"a link of that name to a file", Stands::link, true, Copy::none},
        {"a link of that name to nothing", Stands::dangling_link, true, Copy::none},
        {"the name in other capitals", Stands::other_capitals, true,
         kWindowsPrograms ? Copy::none : Copy::kept},
        {"what a stopped run left under the first name", Stands::partial_start, true, Copy::kept},
        {"a file of other bytes under the first name", Stands::partial_other, true,
         Copy::not_written},
        {"a link under the first name", Stands::partial_link, true, Copy::not_written},
    };
    for (const Case& c : cases) {
        const WorkDir dir;
        Bytes archive = c.long_archive ? long_archive : short_archive;
        write_file(dir / kArchiveFileName, archive);
        if (c.earlier_change) {
            write_file(dir / image_name(1), kTinyPicture);
            ASSERT_EQ(dir.run_tool(kInject).exit_code, 0) << c.what;
            ASSERT_EQ(read_file(dir / original), archive) << c.what;
            archive = with_tiny_picture(archive, 1);
        }
        switch (c.stands) {
            case Stands::nothing:
                break;
            case Stands::file:
                write_file(dir / original, theirs);
                break;
            case Stands::folder:
                fs::create_directory(dir / original);
                break;
            case Stands::link:
                write_file(dir / "mine.bin", theirs);
                fs::create_symlink("mine.bin", dir / original);
                break;
            case Stands::dangling_link:
                fs::create_symlink("nowhere.bin", dir / original);
                break;
            case Stands::other_capitals:
                write_file(dir / lower_case, theirs);
                break;
            case Stands::partial_start:
                write_file(dir / partial, slice(archive, 0, archive.size() / 2));
                break;
            case Stands::partial_other:
                write_file(dir / partial, distinct_bytes(archive.size() + 1000, 4));
                break;
            case Stands::partial_link:
                write_file(dir / "mine.bin", theirs);
                fs::create_symlink("mine.bin", dir / partial);
                break;
        }
        // The record's own pixel, or another one.
        write_file(dir / image_name(0),
                   c.edited ? kTinyPicture : tga_file(1, 1, 32, slice(archive, 5, 4)));
        const Entries before = entries_in(dir.path());

        const WorkDir::Run run = dir.run_tool(kInject);
        std::string expected = "loading " + image_name(0) + " ...successful\n";
        expected += c.earlier_change ? "loading " + image_name(1) + " ...successful\n" : "";
        expected += c.long_archive ? long_note() : "";
        expected += c.copy == Copy::kept          ? original_kept_note()
                    : c.copy == Copy::not_written ? original_not_written_note()
                                                  : "";
        expected += changed_note(
            c.edited ? std::vector<std::string>{image_name(0)} : std::vector<std::string>{},
            c.earlier_change ? 2 : 1);
        EXPECT_EQ(run.output, expected + "\nAll OK\n") << c.what;
        EXPECT_EQ(run.exit_code, 0) << c.what;
        Entries after = before;
        if (c.edited) {
            after[kArchiveFileName] = with_tiny_picture(archive, 0);
        }
        if (c.copy == Copy::kept) {
            after[original] = archive;
            after.erase(partial);
        }
        EXPECT_TRUE(entries_in(dir.path()) == after) << c.what;
    }
}

// The sample, extracted, with its third picture marked.
void make_marked_sample(const WorkDir& dir) {
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
    ASSERT_EQ(dir.run(kSampleArchive + " mark " + image_name(2)).exit_code, 0);
}

// A copy that cannot be written is said, leaves nothing behind, and stops
// no change: the archive's own writes need no new space.
void expect_change_without_copy(const WorkDir& dir, const std::string& command) {
    // The same change where the copy can be made.
    const WorkDir reference;
    for (const auto& [name, bytes] : entries_in(dir.path())) {
        write_file(reference / name, bytes);
    }
    const WorkDir::Run changed = reference.run_tool(kInject);
    const auto pictures = static_cast<int>(pictures_of(read_file(dir / kArchive)).size());
    const std::string closing = changed_note({image_name(2)}, pictures) + "\nAll OK\n";
    const std::string kept = original_kept_note() + closing;
    ASSERT_TRUE(changed.output.ends_with(kept)) << changed.output;
    Entries after = entries_in(dir.path());
    after[kArchiveFileName] = read_file(reference / kArchiveFileName);

    const WorkDir::Run run = dir.run_tool(command);
    EXPECT_EQ(run.output, changed.output.substr(0, changed.output.size() - kept.size()) +
                              original_not_written_note() + closing);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(entries_in(dir.path()) == after);
}

TEST(Injector, GoesOnWhenTheCopyOfTheArchiveExceedsTheFileSizeLimit) {
    const WorkDir dir;
    make_marked_sample(dir);
    // The archive is longer than the limit; the edited picture lies below it.
    ASSERT_GT(fs::file_size(dir / kArchiveFileName), 400u * 1024u);
    expect_change_without_copy(dir, with_file_size_limit(kInject, 400));
}

TEST(Injector, GoesOnWhenTheFolderMayNotBeWritten) {
    AS_UNPRIVILEGED_USER_OR_SKIP(as_user);
    const WorkDir dir;
    dir.open_to_everyone();
    make_marked_sample(dir);
    const std::string program = dir.copy_for_everyone(kInjectProgram);
    // The archive may be written, but not the folder.
    fs::permissions(dir / kArchiveFileName, fs::perms::all);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    expect_change_without_copy(dir, as_user + program);
}

TEST(Injector, ProgramsUnderTestWriteTheSameBytesAsTheNativeOnes) {
    if (kNativePrograms) {
        GTEST_SKIP() << "the programs under test are the native ones";
    }
    const WorkDir native;
    const WorkDir under_test;
    for (const WorkDir* dir : {&native, &under_test}) {
        ASSERT_EQ(dir->run(kSampleArchive + " make").exit_code, 0);
    }
    EXPECT_EQ(native.run(kNativeExtract).output, under_test.run_tool(kExtract).output);
    // The sixth picture saved at 24 bits, top row first.
    const Picture sixth = pictures_of(read_file(native / kArchive))[5];
    const int w = sixth.record.width;
    const int h = sixth.record.height;
    for (const WorkDir* dir : {&native, &under_test}) {
        ASSERT_EQ(dir->run(kSampleArchive + " mark " + image_name(2)).exit_code, 0);
        write_file(
            *dir / sixth.file,
            tga_file(w, h, 24, distinct_bytes(static_cast<std::size_t>(w * h * 3), 5), 0x20));
    }
    EXPECT_EQ(native.run(kNativeInject).output, under_test.run_tool(kInject).output);
    // The archive, its copy as it was and the pictures.
    const Entries written = entries_in(native.path());
    EXPECT_EQ(written.size(), pictures_of(read_file(native / kArchive)).size() + 2);
    EXPECT_TRUE(entries_in(under_test.path()) == written);
}

}  // namespace
}  // namespace rs::test
