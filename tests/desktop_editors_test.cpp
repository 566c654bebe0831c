// SPDX-License-Identifier: MIT
// GIMP and Krita, the desktop editors most people use, driven without a
// person: each opens an extracted file, does what the guide tells a person to
// do, and saves it over itself; rs_inject takes it back and the archive is
// compared byte for byte. Both need a display even in batch mode, so each run
// has an Xvfb server of its own (virtual_display.sh) and a profile of its own
// in the scratch folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_support.h"

namespace rs::test {
namespace {

// A desktop program under a virtual display, with a fresh profile in `home`
// and no settings of the person running the tests. A run that hangs is
// stopped, with its display server, after 90 s: Krita's three runs then end
// well inside the test's time limit.
std::string on_virtual_display(const std::string& home, const std::string& command) {
    return "timeout 90 " + shell_quoted(VIRTUAL_DISPLAY_SCRIPT) +
           " env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME=" + shell_quoted(home) +
           " " + command;
}

struct Point {
    int x;
    int y;
};

// A few pixels, none of which lands on another when the rows are turned.
std::vector<Point> painted_points(const ImageRecord& record) {
    return {{5, 2}, {record.width - 4, record.height - 5}, {record.width / 2, record.height / 3}};
}

constexpr std::uint8_t kRed = 0xC8;
constexpr std::uint8_t kGreen = 0x64;
constexpr std::uint8_t kBlue = 0x20;

// The sample archive: picture 4 is (16 bit), its file's fourth bytes all
// 0xFF; picture 2 is (32 bit) with fourth bytes that count up; picture 3 is
// (24 bit), every fourth byte 0x80.
Bytes sample() {
    const WorkDir dir;
    EXPECT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    return read_file(dir / kArchive);
}

// Picture 0: 2-byte pixels; picture 1: 4-byte pixels with mixed fourth
// bytes; picture 2: a (24 bit) picture whose fourth bytes are all 0, which
// opens fully transparent.
Bytes three_layouts() {
    Bytes zero_fourth = record_bytes(24, 48, 32, 3);
    for (std::size_t at = kRecordHeaderSize + 3; at < zero_fourth.size(); at += 4) {
        zero_fourth[at] = 0;
    }
    return record_bytes(16, 48, 32, 1) + record_bytes(32, 48, 32, 2) + zero_fourth;
}

// --- GIMP -------------------------------------------------------------------

// What the person does in GIMP before painting, as Script-Fu on `image` and
// its one `layer`.
// Layers dialog: Lock alpha channel.
constexpr const char* kLockAlpha = "(gimp-layer-set-lock-alpha layer TRUE)";
// Image > Flatten Image, and Layer > Transparency > Remove Alpha Channel.
constexpr const char* kFlatten = "(set! layer (car (gimp-image-flatten image)))";
constexpr const char* kRemoveAlpha = "(gimp-layer-flatten layer)";
// Image > Mode > Grayscale, and Image > Mode > Indexed (optimum palette).
constexpr const char* kGreyscale = "(gimp-image-convert-grayscale image)";
constexpr const char* kIndexed =
    "(gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 255 FALSE "
    "FALSE \"\")";

// How the file is exported. In batch mode GIMP's TGA export ignores the
// origin argument; run with its last values, it takes RLE and origin from the
// values its dialog keeps ("file-tga-save": RLE, then origin with 0 for top
// left and 1 for bottom left, each a 32-bit integer). With none kept, those
// are GIMP's defaults: RLE on, bottom left.
enum class GimpExport { defaults, bottom_left, top_left };

std::string gimp_export(GimpExport how) {
    std::string keep;
    if (how != GimpExport::defaults) {
        keep = std::string("(gimp-procedural-db-set-data \"file-tga-save\" 8 #(0 0 0 0 ") +
               (how == GimpExport::top_left ? "0" : "1") + " 0 0 0))";
    }
    return keep + "(file-tga-save RUN-WITH-LAST-VALS image layer file file 0 0)";
}

// What becomes of the record.
enum class GimpOutcome {
    painted_opaque,       // the painted pixels change; a 4-byte record's get fourth byte FF
    painted_fourth_kept,  // the painted pixels change colour and keep their fourth byte
    refused,              // error 2; nothing changes
    unchanged,            // taken back, and the archive stays byte for byte as it was
};

struct GimpCase {
    const char* what;
    Bytes (*archive)();
    std::int32_t picture;         // whose file is edited
    const char* before_painting;  // Script-Fu, or ""
    bool paints;
    GimpExport save;
    // The exported file's image type, depth and descriptor.
    std::uint8_t image_type;
    std::uint8_t depth;
    std::uint8_t descriptor;
    GimpOutcome outcome;
};

const GimpCase kGimpCases[] = {
    {"16 bit, painted as it opens, default export", sample, 4, "", true, GimpExport::defaults, 10,
     32, 0x08, GimpOutcome::painted_opaque},
    {"16 bit, painted as it opens, top left", sample, 4, "", true, GimpExport::top_left, 2, 32,
     0x28, GimpOutcome::painted_opaque},
    {"32 bit, Lock alpha channel, bottom left", sample, 2, kLockAlpha, true,
     GimpExport::bottom_left, 2, 32, 0x08, GimpOutcome::painted_fourth_kept},
    {"24 bit, painted as it opens, top left", sample, 3, "", true, GimpExport::top_left, 2, 32,
     0x28, GimpOutcome::painted_opaque},
    // Painted where the alpha is 0, the colour changes and the alpha stays.
    {"fourth bytes all 0, Lock alpha channel", three_layouts, 2, kLockAlpha, true,
     GimpExport::bottom_left, 2, 32, 0x08, GimpOutcome::painted_fourth_kept},
    {"32 bit, Lock alpha channel, default export", sample, 2, kLockAlpha, true,
     GimpExport::defaults, 10, 32, 0x08, GimpOutcome::painted_fourth_kept},
    {"greyscale", sample, 2, kGreyscale, false, GimpExport::bottom_left, 3, 16, 0x08,
     GimpOutcome::refused},
    {"indexed", sample, 2, kIndexed, false, GimpExport::bottom_left, 1, 8, 0x00,
     GimpOutcome::refused},
    // Flattened onto the background, white, and saved with 24 bits: the
    // picture was opaque, so no colour changes.
    {"16 bit, flattened, default export", sample, 4, kFlatten, false, GimpExport::defaults, 10, 24,
     0x00, GimpOutcome::unchanged},
    {"16 bit, alpha channel removed", sample, 4, kRemoveAlpha, false, GimpExport::bottom_left, 2,
     24, 0x00, GimpOutcome::unchanged},
};

void PrintTo(const GimpCase& c, std::ostream* os) { *os << c.what; }

std::string gimp_script(const GimpCase& c, const ImageRecord& record) {
    std::string paint;
    if (c.paints) {
        // The pencil with a one-pixel brush at a pixel's centre paints that
        // pixel alone.
        paint =
            "(gimp-context-set-brush \"1. Pixel\")(gimp-context-set-brush-size 1)"
            "(gimp-context-set-dynamics \"Dynamics Off\")"
            "(gimp-context-set-foreground '(" +
            std::to_string(kRed) + " " + std::to_string(kGreen) + " " + std::to_string(kBlue) +
            "))";
        for (const Point p : painted_points(record)) {
            paint += "(gimp-pencil layer 2 #(" + std::to_string(p.x) + ".5 " + std::to_string(p.y) +
                     ".5))";
        }
    }
    return "(let* ((file \"" + image_name(c.picture) +
           "\")(image (car (gimp-file-load RUN-NONINTERACTIVE file file)))"
           "(layer (car (gimp-image-get-active-layer image))))" +
           c.before_painting + paint + gimp_export(c.save) + ")";
}

class GimpRoundTrip : public testing::TestWithParam<GimpCase> {};

TEST_P(GimpRoundTrip, ChangesOnlyWhatThePersonChanged) {
    const GimpCase& c = GetParam();
    REQUIRE_PROGRAM("gimp");
    REQUIRE_PROGRAM("Xvfb");
    const WorkDir dir;
    const Bytes archive = c.archive();
    write_file(dir / kArchive, archive);
    ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
    ImageRecord record;
    const std::string name = image_name(c.picture);
    ASSERT_TRUE(find_picture(pictures_of(archive), name, record));

    const WorkDir::Run gimp = dir.run(on_virtual_display(
        (dir / "home").string(),
        "gimp -i -f -b " + shell_quoted(gimp_script(c, record)) + " -b '(gimp-quit 0)'"));
    ASSERT_EQ(gimp.exit_code, 0) << gimp.errors;
    // GIMP reports a failed batch command on standard error and exits with 0.
    ASSERT_EQ(gimp.errors.find("execution error"), std::string::npos) << gimp.errors;

    const Bytes file = read_file(dir / name);
    ASSERT_GE(file.size(), static_cast<std::size_t>(kTgaHeaderSize));
    EXPECT_EQ(file[2], c.image_type);
    EXPECT_EQ(file[16], c.depth);
    EXPECT_EQ(file[17], c.descriptor);
    if (c.image_type == 2) {
        // GIMP ends every file with a 26-byte footer, which rs_inject passes by.
        EXPECT_EQ(file.size(),
                  kTgaHeaderSize +
                      static_cast<std::size_t>(record.width * record.height * c.depth / 8) + 26u);
    }

    const WorkDir::Run injected = dir.run_tool(kInject);
    const std::string line = "loading " + name + " ..." +
                             (c.outcome == GimpOutcome::refused ? "error 2\n" : "successful\n");
    EXPECT_NE(injected.output.find(line), std::string::npos) << injected.output;

    Bytes expected = archive;
    if (c.outcome == GimpOutcome::painted_opaque || c.outcome == GimpOutcome::painted_fourth_kept) {
        for (const Point p : painted_points(record)) {
            const std::size_t at = pixel_at(record, p.x, p.y);
            if (record.bytes_per_pixel == 2) {
                write_u16le(&expected[at], bgr_to_rgb565(kBlue, kGreen, kRed));
            } else {
                expected[at] = kBlue;
                expected[at + 1] = kGreen;
                expected[at + 2] = kRed;
                if (c.outcome == GimpOutcome::painted_opaque) {
                    expected[at + 3] = 0xFF;
                }
            }
        }
    }
    EXPECT_TRUE(read_file(dir / kArchive) == expected);
}

INSTANTIATE_TEST_SUITE_P(Gimp, GimpRoundTrip, testing::ValuesIn(kGimpCases),
                         [](const testing::TestParamInfo<GimpCase>& param) {
                             return test_name(param.param.what);
                         });

// --- Krita ------------------------------------------------------------------

// Debian's Krita, started with a PATH that holds no other Python: its
// scripting loads Python at start-up.
std::string krita_export(const std::string& file) {
    return "env -u PYTHONHOME -u PYTHONPATH PATH=/usr/bin:/bin krita --nosplash --export "
           "--export-filename " +
           file + " " + file;
}

TEST(KritaRoundTrip, OpenAndExportChangesOnlyFourthBytesThatWereAllZero) {
    REQUIRE_PROGRAM("krita");
    REQUIRE_PROGRAM("Xvfb");
    const WorkDir dir;
    const Bytes archive = three_layouts();
    write_file(dir / kArchive, archive);
    ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);

    // One profile for the three runs: Krita's first start in a fresh profile
    // builds its resource cache, which takes most of the time.
    const std::string home = (dir / "home").string();
    const std::vector<Picture> pictures = pictures_of(archive);
    for (const Picture& picture : pictures) {
        const std::string& file = picture.file;
        const WorkDir::Run krita = dir.run(on_virtual_display(home, krita_export(file)));
        ASSERT_EQ(krita.exit_code, 0) << file << ": " << krita.errors;
        // Uncompressed, 32 bits, 8 alpha bits, top row first, no footer.
        const Bytes exported = read_file(dir / file);
        ASSERT_EQ(exported.size(),
                  kTgaHeaderSize +
                      static_cast<std::size_t>(picture.record.width * picture.record.height * 4))
            << file;
        EXPECT_EQ(exported[2], 2) << file;
        EXPECT_EQ(exported[16], 32) << file;
        EXPECT_EQ(exported[17], 0x24) << file;
    }

    const WorkDir::Run injected = dir.run_tool(kInject);
    std::string loading;
    for (const Picture& picture : pictures) {
        loading += "loading " + picture.file + " ...successful\n";
    }
    EXPECT_EQ(injected.output,
              loading + original_kept_note() + changed_note({pictures[2].file}, 3) + "\nAll OK\n");
    // Krita drops the alpha of a picture that is transparent all over and
    // writes every fourth byte as FF: the 2-byte record keeps no fourth byte,
    // the 4-byte one takes them all.
    Bytes expected = archive;
    ImageRecord zero_fourth;
    ASSERT_TRUE(find_picture(pictures, pictures[2].file, zero_fourth));
    for (int y = 0; y < zero_fourth.height; ++y) {
        for (int x = 0; x < zero_fourth.width; ++x) {
            expected[pixel_at(zero_fourth, x, y) + 3] = 0xFF;
        }
    }
    EXPECT_TRUE(read_file(dir / kArchive) == expected);
}

}  // namespace
}  // namespace rs::test
