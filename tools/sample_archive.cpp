// SPDX-License-Identifier: MIT
// sample_archive: a helper for trying the tools out, not one of them.
//
//   sample_archive make [ARCHIVE]    write a small archive of recognisable pictures
//                                    (default name QV7_rs.bin)
//   sample_archive mark IMAGE.tga    draw a white cross into an image file, in place,
//                                    as a person would in an image editor
//   sample_archive compare OLD NEW   tell which pictures differ between two archives
//                                    and whether any other byte does
//   sample_archive names [NUMBER]    the file names the tools use, for scripts, as
//                                    NAME=VALUE lines: archive=, image_files= (a
//                                    shell pattern of every image file name) and,
//                                    with NUMBER, image= (that image's file name)
//
// The sample holds both pixel layouts, the 2-byte format and the first, a
// middle and the last 4-byte format, fourth bytes that are not zero, sizes
// from 1 x 1 to the largest, and other bytes between the records, some of
// which look almost like a record header.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "archive_format/archive_image.h"
#include "archive_format/tga_image.h"
#include "tools/whole_file.h"

namespace {

struct Colour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t fourth;
};

struct Picture {
    const char* what;
    std::uint8_t format;
    int width;
    int height;
    Colour (*paint)(int x, int y, int width, int height);
};

// A 4-byte format byte between the first and the last.
constexpr std::uint8_t kFormatFourBytePixelsMiddle = 27;
static_assert(rs::kFormatFourBytePixelsFirst < kFormatFourBytePixelsMiddle &&
              kFormatFourBytePixelsMiddle < rs::kFormatFourBytePixelsLast);

std::uint8_t scale(int value, int range) {
    return static_cast<std::uint8_t>(range <= 1 ? 0 : value * 255 / (range - 1));
}

const Picture kPictures[] = {
    {"one red pixel", rs::kFormatTwoBytePixels, 1, 1,
     [](int, int, int, int) {
         return Colour{0xFF, 0, 0, 0};
     }},
    {"red to blue, left to right", rs::kFormatTwoBytePixels, 16, 8,
     [](int x, int, int w, int) {
         return Colour{static_cast<std::uint8_t>(255 - scale(x, w)), 0, scale(x, w), 0};
     }},
    {"yellow and blue checkerboard, fourth bytes counting up", rs::kFormatFourBytePixelsLast, 64,
     48,
     [](int x, int y, int w, int) {
         const bool yellow = ((x / 8) + (y / 8)) % 2 == 0;
         const auto fourth = static_cast<std::uint8_t>((y * w + x) % 251 + 1);
         return yellow ? Colour{0xF0, 0xD0, 0x20, fourth} : Colour{0x20, 0x40, 0xC0, fourth};
     }},
    {"five vertical stripes", rs::kFormatFourBytePixelsFirst, 40, 30,
     [](int x, int, int, int) {
         const Colour stripes[] = {{0xE0, 0x20, 0x20, 0x80},
                                   {0xF0, 0xA0, 0x10, 0x80},
                                   {0xF0, 0xF0, 0x30, 0x80},
                                   {0x30, 0xC0, 0x40, 0x80},
                                   {0x30, 0x60, 0xE0, 0x80}};
         return stripes[x / 8];
     }},
    {"red across, green down", rs::kFormatTwoBytePixels, rs::kMaxImageWidth, rs::kMaxImageHeight,
     [](int x, int y, int w, int h) {
         return Colour{scale(x, w), scale(y, h), 0x40, 0};
     }},
    {"rings around the upper left", kFormatFourBytePixelsMiddle, 100, 60,
     [](int x, int y, int, int) {
         const int ring = ((x - 25) * (x - 25) + (y - 15) * (y - 15)) / 90 % 2;
         return ring == 0 ? Colour{0x10, 0x10, 0x10, 0xFF} : Colour{0xF0, 0xF0, 0xF0, 0xFF};
     }},
    {"diagonal stripes, darker towards the bottom", rs::kFormatFourBytePixelsLast,
     rs::kMaxImageWidth, rs::kMaxImageHeight,
     [](int x, int y, int, int h) {
         const auto light = static_cast<std::uint8_t>(255 - scale(y, h) / 2);
         return (x + y) / 20 % 2 == 0 ? Colour{light, 0x30, 0x90, 0x40}
                                      : Colour{0x20, light, 0x50, 0x40};
     }},
    {"a white arrow pointing up and right", rs::kFormatFourBytePixelsLast, 7, 5,
     [](int x, int y, int, int) {
         const bool arrow = y == 0 ? x >= 3 : (x == 6 && y <= 3) || x + y == 6;
         return arrow ? Colour{0xFF, 0xFF, 0xFF, 0x7F} : Colour{0x00, 0x00, 0x60, 0x7F};
     }},
};

void append_header(std::vector<std::uint8_t>& archive, std::uint8_t format, int width, int height) {
    std::uint8_t header[rs::kRecordHeaderSize];
    header[0] = format;
    rs::write_u16le(header + 1, static_cast<std::uint16_t>(width));
    rs::write_u16le(header + 3, static_cast<std::uint16_t>(height));
    archive.insert(archive.end(), header, header + sizeof header);
}

// Bytes between the records: text, and five-byte runs that almost pass as a
// header (width 0, one too wide, one too high, the byte after the 2-byte format).
void append_filler(std::vector<std::uint8_t>& archive, int index) {
    char text[48];
    const int length = std::snprintf(text, sizeof text, "-- QV7 resource block %d --", index);
    archive.insert(archive.end(), text, text + length);
    append_header(archive, rs::kFormatTwoBytePixels, 0, 1);
    append_header(archive, rs::kFormatFourBytePixelsLast, rs::kMaxImageWidth + 1, 16);
    append_header(archive, rs::kFormatFourBytePixelsFirst, 8, rs::kMaxImageHeight + 1);
    append_header(archive, rs::kFormatTwoBytePixels + 1, 8, 8);
    archive.insert(archive.end(), static_cast<std::size_t>(13 + 7 * index), 0xCC);
}

void append_record(std::vector<std::uint8_t>& archive, const Picture& picture) {
    append_header(archive, picture.format, picture.width, picture.height);
    // Every picture has a record format byte.
    const rs::PixelLayout layout = *rs::record_pixel_layout(picture.format);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Colour c = picture.paint(x, y, picture.width, picture.height);
            switch (layout) {
                case rs::PixelLayout::rgb565: {
                    std::uint8_t pixel[2];
                    rs::write_u16le(pixel, rs::bgr_to_rgb565(c.blue, c.green, c.red));
                    archive.insert(archive.end(), pixel, pixel + 2);
                    break;
                }
                case rs::PixelLayout::bgra: {
                    const std::uint8_t pixel[4] = {c.blue, c.green, c.red, c.fourth};
                    archive.insert(archive.end(), pixel, pixel + 4);
                    break;
                }
            }
        }
    }
}

int make(const char* path) {
    std::vector<std::uint8_t> archive;
    std::vector<std::int32_t> offsets;
    int index = 0;
    for (const Picture& picture : kPictures) {
        append_filler(archive, index++);
        offsets.push_back(static_cast<std::int32_t>(archive.size()));
        append_record(archive, picture);
    }
    append_filler(archive, index);

    // The scan must find exactly the pictures placed, or the sample misleads.
    static rs::ArchiveImage image;
    std::memcpy(image.data.data(), archive.data(), archive.size());
    image.loaded_size = static_cast<std::int32_t>(archive.size());
    rs::RecordScanner scanner(image);
    for (const std::int32_t offset : offsets) {
        const std::optional<rs::ImageRecord> record = rs::next_record(scanner);
        if (!record || record->offset != offset) {
            std::printf("sample_archive: the scan does not find the picture at 0x%X\n",
                        static_cast<unsigned>(offset));
            return 2;
        }
    }
    if (rs::next_record(scanner)) {
        std::printf("sample_archive: the scan finds a record that was not placed\n");
        return 2;
    }

    if (!write_whole_file(path, archive)) {
        std::printf("sample_archive: %s could not be written\n", path);
        return 2;
    }
    std::printf("%s: %zu bytes, %zu pictures:\n", path, archive.size(), offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        std::printf("  %s  %s\n", rs::image_file_name(static_cast<std::int32_t>(i)).data(),
                    kPictures[i].what);
    }
    return 0;
}

int mark(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::printf("sample_archive: %s cannot be opened\n", path);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(file);

    rs::TgaHeader header;
    if (bytes.size() < header.bytes.size()) {
        std::printf("sample_archive: %s is not an image file\n", path);
        return 2;
    }
    std::memcpy(header.bytes.data(), bytes.data(), header.bytes.size());
    // The tools' own checks, for a record of the file's width and height.
    rs::ImageRecord shape;
    shape.width = rs::read_u16le(&header.bytes[12]);
    shape.height = rs::read_u16le(&header.bytes[14]);
    const int width = shape.width;
    const int height = shape.height;
    // Marked in place, so only an uncompressed file.
    bool uncompressed = false;
    if (const std::optional<rs::TgaEncoding> encoding = rs::tga_encoding(header)) {
        switch (*encoding) {
            case rs::TgaEncoding::uncompressed:
                uncompressed = true;
                break;
            case rs::TgaEncoding::run_length:
                break;
        }
    }
    const int pixel_size = uncompressed ? rs::tga_geometry_bytes_per_pixel(
                                              header, rs::TgaEncoding::uncompressed, shape)
                                        : 0;
    const auto block_offset = static_cast<std::size_t>(rs::tga_pixel_block_offset(header));
    if (pixel_size == 0 || bytes.size() < block_offset + static_cast<std::size_t>(width) *
                                                             static_cast<std::size_t>(height) *
                                                             static_cast<std::size_t>(pixel_size)) {
        std::printf("sample_archive: %s is not an uncompressed true-colour image file\n", path);
        return 2;
    }
    // Both diagonals, white; a fourth byte stays as it was.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int along = x * height / width;
            if (along == y || along == height - 1 - y) {
                const auto at =
                    block_offset + static_cast<std::size_t>((y * width + x) * pixel_size);
                std::memset(&bytes[at], 0xFF, 3);
            }
        }
    }
    if (!write_whole_file(path, bytes)) {
        std::printf("sample_archive: %s could not be written\n", path);
        return 2;
    }
    std::printf("%s: marked with a white cross\n", path);
    return 0;
}

int compare(const char* old_path, const char* new_path) {
    static rs::ArchiveImage before;
    static rs::ArchiveImage after;
    if (rs::load_archive_image(before, old_path) != rs::LoadOutcome::loaded ||
        rs::load_archive_image(after, new_path) != rs::LoadOutcome::loaded) {
        std::printf("sample_archive: %s or %s cannot be read\n", old_path, new_path);
        return 2;
    }
    const std::int32_t size = std::max(before.loaded_size, after.loaded_size);
    std::vector<bool> in_picture(static_cast<std::size_t>(size), false);
    rs::RecordScanner scanner(before);
    while (const std::optional<rs::ImageRecord> record = rs::next_record(scanner)) {
        int changed = 0;
        const std::int32_t start = rs::pixel_data_offset(*record);
        const std::int32_t end = std::min(start + rs::pixel_data_size(*record), size);
        for (std::int32_t i = start; i < end; ++i) {
            in_picture[static_cast<std::size_t>(i)] = true;
            changed +=
                before.data[static_cast<std::size_t>(i)] != after.data[static_cast<std::size_t>(i)];
        }
        if (changed != 0) {
            std::printf("%s [%dx%d]: %d of %d pixel bytes changed\n",
                        rs::image_file_name(record->image_number).data(), record->width,
                        record->height, changed, rs::pixel_data_size(*record));
        }
    }
    int outside = 0;
    for (std::int32_t i = 0; i < size; ++i) {
        const auto at = static_cast<std::size_t>(i);
        outside += !in_picture[at] && before.data[at] != after.data[at];
    }
    if (before.loaded_size != after.loaded_size) {
        std::printf("the archive's size changed from %d to %d bytes\n", before.loaded_size,
                    after.loaded_size);
    }
    if (outside != 0) {
        std::printf("%d bytes outside the pictures changed\n", outside);
        return 1;
    }
    std::printf("no byte outside the pictures changed\n");
    return before.loaded_size == after.loaded_size ? 0 : 1;
}

int names(const char* number) {
    long long n = -1;
    if (number != nullptr) {
        char* end = nullptr;
        n = std::strtoll(number, &end, 10);
        if (*number == '\0' || *end != '\0' || n < 0 ||
            n > std::numeric_limits<std::int32_t>::max()) {
            std::printf("sample_archive: %s is not an image number\n", number);
            return 2;
        }
    }
    std::printf("archive=%s\n", rs::kArchiveFileName);
    // The template with each of its digits as any digit.
    std::string pattern(rs::kImageNameTemplate.substr(0, rs::kImageNameFirstDigit));
    for (std::size_t i = 0; i < rs::kImageNameDigits; ++i) {
        pattern += "[0-9]";
    }
    pattern += rs::kImageNameTemplate.substr(rs::kImageNameFirstDigit + rs::kImageNameDigits);
    std::printf("image_files=%s\n", pattern.c_str());
    if (n >= 0) {
        std::printf("image=%s\n", rs::image_file_name(static_cast<std::int32_t>(n)).data());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc <= 3) {
        return make(argc == 3 ? argv[2] : rs::kArchiveFileName);
    }
    if (command == "mark" && argc == 3) {
        return mark(argv[2]);
    }
    if (command == "compare" && argc == 4) {
        return compare(argv[2], argv[3]);
    }
    if (command == "names" && argc <= 3) {
        return names(argc == 3 ? argv[2] : nullptr);
    }
    std::printf(
        "usage: sample_archive make [ARCHIVE]\n"
        "       sample_archive mark IMAGE.tga\n"
        "       sample_archive compare OLD_ARCHIVE NEW_ARCHIVE\n"
        "       sample_archive names [IMAGE_NUMBER]\n");
    return 2;
}
