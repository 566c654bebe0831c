// SPDX-License-Identifier: MIT
// Round trips through real image programs: extract the sample archive, change
// one pixel with the program, save as the program saves by default or as the
// guide shows, inject, and compare the archive byte for byte. A program that is missing is
// skipped with its reason, or fails the test when RS_REQUIRE_EDITORS is set.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "editor_support.h"

namespace rs::test {
namespace {

// One changed pixel: column x, row y counted from the top.
struct Edit {
    std::string file;
    int x;
    int y;
    int height;
    int red;
    int green;
    int blue;
};

std::string colour(const Edit& e) {
    return "'rgb(" + std::to_string(e.red) + "," + std::to_string(e.green) + "," +
           std::to_string(e.blue) + ")'";
}

std::string point(int x, int y) {
    return "'point " + std::to_string(x) + "," + std::to_string(y) + "'";
}

std::string pillow(const std::string& script) { return kPython + " -c " + shell_quoted(script); }

std::string pillow_edit(const Edit& e, const std::string& mode, const std::string& save_options) {
    const std::string pixel = std::to_string(e.red) + "," + std::to_string(e.green) + "," +
                              std::to_string(e.blue) + (mode == "RGBA" ? ",255" : "");
    return pillow(
        "from PIL import Image\n"
        "im = Image.open('" +
        e.file + "').convert('" + mode +
        "')\n"
        "im.putpixel((" +
        std::to_string(e.x) + ", " + std::to_string(e.y) + "), (" + pixel +
        "))\n"
        "im.save('" +
        e.file + "'" + save_options + ")\n");
}

// netpbm: to a PPM, paste a one-pixel PPM over it, back to a TGA with
// `pamtotga` and its `options`.
std::string netpbm_edit(const Edit& e, const std::string& options) {
    char rgb[32];
    std::snprintf(rgb, sizeof rgb, "rgb:%02x/%02x/%02x", e.red, e.green, e.blue);
    return "tgatoppm " + e.file + " > whole.ppm && ppmmake " + rgb +
           " 1 1 > dot.ppm && pnmpaste dot.ppm " + std::to_string(e.x) + " " + std::to_string(e.y) +
           " whole.ppm > edited.ppm && pamtotga " + options + " > " + e.file;
}

// What becomes of the edited pixel's fourth byte in a 4-byte record.
enum class Fourth { painted_opaque, kept };

// The saved file's form: the image ID's length (byte 0) and the image type
// (byte 2: 2 uncompressed, 10 run-length encoded).
struct Form {
    std::uint8_t id_length;
    std::uint8_t image_type;
};
constexpr Form kUncompressed{0, 2};
constexpr Form kRunLength{0, 10};

struct EditorCase {
    const char* what;
    const char* program;
    std::string (*command)(const Edit&);
    Fourth fourth;
    Form form;
};

// An ImageMagick or GraphicsMagick command that draws the pixel: `before`
// and `after` stand before and after the drawing.
std::string magick_edit(const std::string& program, const Edit& e, const std::string& before,
                        bool rows_from_top, const std::string& after) {
    const int row = rows_from_top ? e.y : e.height - 1 - e.y;
    return program + " " + e.file + " " + before + " -fill " + colour(e) + " -draw " +
           point(e.x, row) + " " + after + " " + e.file;
}

// ImageMagick keeps the file's row order, so row 0 is the bottom row unless
// -auto-orient turns the picture first; GraphicsMagick counts from the top.
const EditorCase kEditorCases[] = {
    {"ImageMagick, 32-bit", "imagemagick",
     [](const Edit& e) { return magick_edit(imagemagick(), e, "", false, ""); },
     Fourth::painted_opaque, kUncompressed},
    // -alpha off before the drawing still writes 32 bits, every fourth byte
    // FF: drawing brings the alpha channel back. Last, it gives 24 bits.
    {"ImageMagick, 24-bit (-alpha off last)", "imagemagick",
     [](const Edit& e) { return magick_edit(imagemagick(), e, "", false, "-alpha off"); },
     Fourth::kept, kUncompressed},
    {"ImageMagick, -auto-orient (top-left origin)", "imagemagick",
     [](const Edit& e) { return magick_edit(imagemagick(), e, "-auto-orient", true, ""); },
     Fourth::painted_opaque, kUncompressed},
    {"ImageMagick, RLE", "imagemagick",
     [](const Edit& e) { return magick_edit(imagemagick(), e, "-compress RLE", false, ""); },
     Fourth::painted_opaque, kRunLength},
    {"ImageMagick, RLE, 24-bit", "imagemagick",
     [](const Edit& e) {
         return magick_edit(imagemagick(), e, "-compress RLE", false, "-alpha off");
     },
     Fourth::kept, kRunLength},
    {"GraphicsMagick, 32-bit", "gm",
     [](const Edit& e) { return magick_edit("gm convert", e, "", true, ""); },
     Fourth::painted_opaque, kUncompressed},
    // GraphicsMagick 1.3 writes every TGA file uncompressed.
    {"GraphicsMagick, -compress RLE", "gm",
     [](const Edit& e) { return magick_edit("gm convert", e, "-compress RLE", true, ""); },
     Fourth::painted_opaque, kUncompressed},
    {"Pillow, 32-bit (writes a footer)", "pillow",
     [](const Edit& e) { return pillow_edit(e, "RGBA", ""); }, Fourth::painted_opaque,
     kUncompressed},
    {"Pillow, 24-bit", "pillow", [](const Edit& e) { return pillow_edit(e, "RGB", ""); },
     Fourth::kept, kUncompressed},
    {"Pillow, orientation=1 (top-left origin)", "pillow",
     [](const Edit& e) { return pillow_edit(e, "RGBA", ", orientation=1"); },
     Fourth::painted_opaque, kUncompressed},
    {"Pillow, RLE", "pillow",
     [](const Edit& e) { return pillow_edit(e, "RGBA", ", compression='tga_rle'"); },
     Fourth::painted_opaque, kRunLength},
    {"Pillow, id_section",
     "pillow",
     [](const Edit& e) { return pillow_edit(e, "RGBA", ", id_section=b'edited'"); },
     Fourth::painted_opaque,
     {6, 2}},
    {"netpbm, pamtotga -norle from standard input", "pamtotga",
     [](const Edit& e) { return netpbm_edit(e, "-rgb -norle < edited.ppm"); }, Fourth::kept,
     kUncompressed},
    // Given a file name, pamtotga writes it, without its type, as an image ID.
    {"netpbm, pamtotga with a file name (RLE and an image ID)",
     "pamtotga",
     [](const Edit& e) { return netpbm_edit(e, "-rgb edited.ppm"); },
     Fourth::kept,
     {6, 10}},
};

void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.what; }

class EditorRoundTrip : public testing::TestWithParam<EditorCase> {};

TEST_P(EditorRoundTrip, ChangesOnePixelOfEachLayoutAndNothingElse) {
    const EditorCase& c = GetParam();
    REQUIRE_PROGRAM(c.program);
    // The sample's fifth picture holds 2-byte pixels, its third 4-byte pixels
    // with fourth bytes that count up; both look different upside down.
    for (const std::string& name : {image_name(4), image_name(2)}) {
        const WorkDir dir;
        ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
        const Bytes archive = read_file(dir / kArchive);
        ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
        ImageRecord record;
        ASSERT_TRUE(find_picture(pictures_of(archive), name, record));

        const Edit edit{name, 5, 2, record.height, 0xC8, 0x64, 0x20};
        const WorkDir::Run edited = dir.run(c.command(edit));
        ASSERT_EQ(edited.exit_code, 0) << c.what << ": " << edited.errors;

        const Bytes saved = read_file(dir / name);
        ASSERT_GE(saved.size(), static_cast<std::size_t>(kTgaHeaderSize));
        EXPECT_EQ(saved[0], c.form.id_length) << c.what << ", " << name;
        EXPECT_EQ(saved[2], c.form.image_type) << c.what << ", " << name;

        const WorkDir::Run injected = dir.run_tool(kInject);
        EXPECT_NE(injected.output.find("loading " + name + " ...successful\n"), std::string::npos)
            << c.what << ", " << name << ": " << injected.output;

        Bytes expected = archive;
        const std::size_t at = pixel_at(record, edit.x, edit.y);
        if (record.bytes_per_pixel == 2) {
            write_u16le(&expected[at], bgr_to_rgb565(0x20, 0x64, 0xC8));
        } else {
            expected[at] = 0x20;
            expected[at + 1] = 0x64;
            expected[at + 2] = 0xC8;
            expected[at + 3] = c.fourth == Fourth::kept ? archive[at + 3] : 0xFF;
        }
        EXPECT_TRUE(read_file(dir / kArchive) == expected) << c.what << ", " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorRoundTrip, testing::ValuesIn(kEditorCases),
                         [](const testing::TestParamInfo<EditorCase>& param) {
                             return test_name(param.param.what);
                         });

// What a refused edit's note says, file by file, as the image programs make
// the files that people save by mistake: greyscale, with a palette, in
// another format under the .tga name, or resized. The picture stays as it
// was.
struct RefusedSave {
    const char* what;
    const char* program;
    std::string command;  // saves kSaved over itself
    const char* error;
    std::string note;  // after the note's name
};

// The sample's third picture, 4-byte pixels.
const std::string kSaved = image_name(2);

std::string imagemagick_save(const std::string& options, const std::string& format = "") {
    return imagemagick() + " " + kSaved + " " + options + " " + format + kSaved;
}

// `how` saves the picture `im` as FILE.
std::string pillow_save(std::string how) {
    const std::string file = "'" + kSaved + "'";
    how.replace(how.find("FILE"), 4, file);
    return pillow("from PIL import Image\nim = Image.open(" + file + ")\n" + how + "\n");
}

// The lines of the refused file and the start of the next one's.
std::string refusal_lines(const std::string& error, const std::string& note) {
    return "loading " + kSaved + " ..." + error + "\nNOTE: " + kSaved + " " + note + "\nloading " +
           image_name(3);
}

TEST(RefusedSaves, EachGetsTheNoteOfItsCause) {
    const char* const greyscale = "is greyscale: save it as RGB true colour";
    const char* const palette = "has a palette (indexed colours): save it as RGB true colour";
    const WorkDir sample;
    ASSERT_EQ(sample.run(kSampleArchive + " make").exit_code, 0);
    ImageRecord saved_record;
    ASSERT_TRUE(find_picture(pictures_of(read_file(sample / kArchive)), kSaved, saved_record));
    const int w = saved_record.width;
    const int h = saved_record.height;
    const std::string its_size = std::to_string(w) + "x" + std::to_string(h);
    const RefusedSave saves[] = {
        {"ImageMagick, greyscale", "imagemagick",
         imagemagick_save("-colorspace Gray -type Grayscale"), "error 2", greyscale},
        {"ImageMagick, greyscale RLE", "imagemagick",
         imagemagick_save("-compress RLE -colorspace Gray -type Grayscale"), "error 2", greyscale},
        {"ImageMagick, palette", "imagemagick", imagemagick_save("-type Palette"), "error 2",
         palette},
        {"ImageMagick, PNG", "imagemagick", imagemagick_save("", "png:"), "error 2",
         "is a PNG file: export the picture as TGA"},
        {"ImageMagick, JPEG", "imagemagick", imagemagick_save("", "jpg:"), "error 2",
         "is a JPEG file: export the picture as TGA"},
        {"ImageMagick, BMP", "imagemagick", imagemagick_save("", "bmp:"), "error 2",
         "is a BMP file: export the picture as TGA"},
        {"ImageMagick, GIF", "imagemagick", imagemagick_save("", "gif:"), "error 2",
         "is a GIF file: export the picture as TGA"},
        {"ImageMagick, PSD", "imagemagick", imagemagick_save("", "psd:"), "error 2",
         "is a PSD file: export the picture as TGA"},
        {"ImageMagick, TIFF", "imagemagick", imagemagick_save("", "tiff:"), "error 2",
         "is a TIFF file: export the picture as TGA"},
        {"ImageMagick, WEBP", "imagemagick", imagemagick_save("", "webp:"), "error 2",
         "is a WEBP file: export the picture as TGA"},
        {"ImageMagick, DDS", "imagemagick", imagemagick_save("", "dds:"), "error 2",
         "is a DDS file: export the picture as TGA"},
        {"ImageMagick, resized", "imagemagick", imagemagick_save("-resize 50%"), "error 3",
         "is " + std::to_string(w / 2) + "x" + std::to_string(h / 2) + ", but its picture is " +
             its_size + ": keep the size"},
        {"Pillow, greyscale", "pillow", pillow_save("im.convert('L').save(FILE)"), "error 2",
         greyscale},
        {"Pillow, greyscale RLE", "pillow",
         pillow_save("im.convert('L').save(FILE, compression='tga_rle')"), "error 2", greyscale},
        {"Pillow, palette", "pillow", pillow_save("im.convert('P').save(FILE)"), "error 2",
         palette},
        {"Pillow, PNG", "pillow", pillow_save("im.save(FILE, format='PNG')"), "error 2",
         "is a PNG file: export the picture as TGA"},
        {"Pillow, JPEG", "pillow", pillow_save("im.convert('RGB').save(FILE, format='JPEG')"),
         "error 2", "is a JPEG file: export the picture as TGA"},
        {"Pillow, BMP", "pillow", pillow_save("im.save(FILE, format='BMP')"), "error 2",
         "is a BMP file: export the picture as TGA"},
        {"Pillow, GIF", "pillow", pillow_save("im.save(FILE, format='GIF')"), "error 2",
         "is a GIF file: export the picture as TGA"},
        {"Pillow, resized", "pillow",
         pillow_save("im.resize((" + std::to_string(w) + ", " + std::to_string(h - 1) +
                     ")).save(FILE)"),
         "error 3",
         "is " + std::to_string(w) + "x" + std::to_string(h - 1) + ", but its picture is " +
             its_size + ": keep the size"},
    };
    for (const RefusedSave& save : saves) {
        REQUIRE_PROGRAM(save.program);
        const WorkDir dir;
        ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
        const Bytes archive = read_file(dir / kArchive);
        ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
        const WorkDir::Run saved = dir.run(save.command);
        ASSERT_EQ(saved.exit_code, 0) << save.what << ": " << saved.errors;
        const WorkDir::Run injected = dir.run_tool(kInject);
        const std::string lines = refusal_lines(save.error, save.note);
        EXPECT_NE(injected.output.find(lines), std::string::npos) << save.what << ":\n"
                                                                  << injected.output;
        EXPECT_TRUE(read_file(dir / kArchive) == archive) << save.what;
    }
}

// A (16 bit) picture's file is opaque, so that putting it onto a background,
// as a 24-bit save in many editors does, changes none of its colours.
TEST(SixteenBitPictures, PutOntoWhiteAndSavedWith24BitsGiveBackTheirBytes) {
    struct Background {
        const char* what;
        const char* program;
        std::string (*command)(const std::string& file);
    };
    const Background backgrounds[] = {
        {"ImageMagick, -alpha remove", "imagemagick",
         [](const std::string& file) {
             return imagemagick() + " " + file + " -background white -alpha remove -alpha off " +
                    file;
         }},
        {"Pillow, composited onto white", "pillow",
         [](const std::string& file) {
             return pillow(
                 "from PIL import Image\n"
                 "im = Image.open('" +
                 file +
                 "').convert('RGBA')\n"
                 "white = Image.new('RGBA', im.size, (255, 255, 255, 255))\n"
                 "Image.alpha_composite(white, im).convert('RGB').save('" +
                 file + "')\n");
         }},
    };
    for (const Background& background : backgrounds) {
        REQUIRE_PROGRAM(background.program);
        const WorkDir dir;
        ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
        const Bytes archive = read_file(dir / kArchive);
        ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
        int sixteen_bit = 0;
        for (const Picture& picture : pictures_of(archive)) {
            if (picture.record.bytes_per_pixel != 2) {
                continue;
            }
            ++sixteen_bit;
            ASSERT_EQ(dir.run(background.command(picture.file)).exit_code, 0) << background.what;
            const Bytes saved = read_file(dir / picture.file);
            ASSERT_GE(saved.size(), static_cast<std::size_t>(kTgaHeaderSize));
            EXPECT_EQ(saved[16], 24) << background.what << ", " << picture.file;
        }
        ASSERT_GT(sixteen_bit, 0);
        const WorkDir::Run injected = dir.run_tool(kInject);
        EXPECT_NE(
            injected.output.find(changed_note({}, static_cast<int>(pictures_of(archive).size()))),
            std::string::npos)
            << background.what << ": " << injected.output;
        EXPECT_TRUE(read_file(dir / kArchive) == archive) << background.what;
    }
}

// The pixels, top row first, as red, green, blue, fourth byte.
Bytes expected_rgba(const Bytes& archive, const ImageRecord& record) {
    Bytes rgba;
    for (int i = 0; i < record.width * record.height; ++i) {
        const std::uint8_t* p = &archive[static_cast<std::size_t>(pixel_data_offset(record) +
                                                                  i * record.bytes_per_pixel)];
        std::array<std::uint8_t, 4> bgra{};
        write_u32le(bgra.data(),
                    record.bytes_per_pixel == 2 ? rgb565_to_bgra(read_u16le(p)) : read_u32le(p));
        rgba.insert(rgba.end(), {bgra[2], bgra[1], bgra[0], bgra[3]});
    }
    return rgba;
}

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ExportedFiles, ReadRightSideUpWithTheirColoursInPillowAndGraphicsMagick) {
    const WorkDir dir;
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    const Bytes archive = read_file(dir / kArchive);
    ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
    REQUIRE_PROGRAM("pillow");
    REQUIRE_PROGRAM("gm");
    // A 2-byte and a 4-byte picture, neither of which looks the same flipped.
    for (const std::string& file : {image_name(4), image_name(7)}) {
        ImageRecord record;
        ASSERT_TRUE(find_picture(pictures_of(archive), file, record));
        const std::string expected = as_text(expected_rgba(archive, record));
        const WorkDir::Run by_pillow =
            dir.run(pillow("import sys\nfrom PIL import Image\n"
                           "sys.stdout.buffer.write(Image.open('" +
                           file + "').convert('RGBA').tobytes())\n"));
        EXPECT_EQ(by_pillow.exit_code, 0);
        EXPECT_TRUE(by_pillow.output == expected) << "Pillow, " << file;
        const WorkDir::Run by_graphicsmagick = dir.run("gm convert " + file + " rgba:-");
        EXPECT_EQ(by_graphicsmagick.exit_code, 0);
        EXPECT_TRUE(by_graphicsmagick.output == expected) << "GraphicsMagick, " << file;
    }
}

// The same pixels with the rows in the opposite order.
Bytes rows_turned(const Bytes& rgba, int width) {
    const auto row = static_cast<std::size_t>(width * 4);
    Bytes turned;
    for (std::size_t end = rgba.size(); end >= row; end -= row) {
        turned.insert(turned.end(), rgba.begin() + static_cast<std::ptrdiff_t>(end - row),
                      rgba.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return turned;
}

// What the guide says about looking at the files: ImageMagick shows them
// upside down, and a (24 bit) to (32 bit) picture with the transparency of
// its fourth bytes; -auto-orient and -alpha off show them as they are.
TEST(ExportedFiles, ReadUpsideDownInImageMagickUnlessAutoOriented) {
    REQUIRE_PROGRAM("imagemagick");
    const WorkDir dir;
    ASSERT_EQ(dir.run(kSampleArchive + " make").exit_code, 0);
    const Bytes archive = read_file(dir / kArchive);
    ASSERT_EQ(dir.run_tool(kExtract).exit_code, 0);
    for (const std::string& file : {image_name(4), image_name(7)}) {
        ImageRecord record;
        ASSERT_TRUE(find_picture(pictures_of(archive), file, record));
        const Bytes expected = expected_rgba(archive, record);
        const WorkDir::Run as_read = dir.run(imagemagick() + " " + file + " rgba:-");
        EXPECT_EQ(as_read.exit_code, 0);
        EXPECT_TRUE(as_read.output == as_text(rows_turned(expected, record.width))) << file;

        Bytes opaque = expected;
        for (std::size_t at = 3; at < opaque.size(); at += 4) {
            opaque[at] = 0xFF;
        }
        const WorkDir::Run as_shown =
            dir.run(imagemagick() + " " + file + " -auto-orient -alpha off rgba:-");
        EXPECT_EQ(as_shown.exit_code, 0);
        EXPECT_TRUE(as_shown.output == as_text(opaque)) << file;
    }
}

}  // namespace
}  // namespace rs::test
