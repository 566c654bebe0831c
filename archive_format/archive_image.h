// SPDX-License-Identifier: MIT
// The archive "QV7_rs.bin" as both tools see it: one fixed in-memory copy,
// the record header that marks an image inside it, the forward scan that
// finds those headers, and the names of the image files.
//
// The archive has no directory. An image is a 5-byte record header followed
// directly by its pixels, at any byte offset, and is found only because its
// header holds plausible values:
//
//   offset  size  field   encoding
//   0       1     format  16: 2 bytes per pixel; 24..32: 4 bytes per pixel
//   1       2     width   u16 little-endian, 1..320
//   3       2     height  u16 little-endian, 1..240
//
// The pixel data that follows is width * height * bytes_per_pixel bytes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

namespace rs {

// The Windows programs' descriptions take it from this line (CMakeLists.txt).
inline constexpr char kArchiveFileName[] = "QV7_rs.bin";

// The size of a text with its NUL: a string literal's, or one that joined made.
template <typename Text>
struct TextSize;
template <std::size_t N>
struct TextSize<char[N]> {
    static constexpr std::size_t value = N;
};
template <std::size_t N>
struct TextSize<std::array<char, N>> {
    static constexpr std::size_t value = N;
};

// The texts one after the other, with one NUL at the end, made at compile
// time: every name and message that holds the archive's name takes it from
// kArchiveFileName.
template <typename... Texts>
constexpr auto joined(const Texts&... texts) {
    std::array<char, (TextSize<Texts>::value + ... + 1) - sizeof...(Texts)> text{};
    char* end = text.data();
    ((end = std::copy(std::data(texts), std::data(texts) + TextSize<Texts>::value - 1, end)), ...);
    return text;
}

// The most bytes ever loaded; anything behind this offset is never seen.
inline constexpr std::int32_t kArchiveCapacity = 4'194'304;

inline constexpr std::int32_t kRecordHeaderSize = 5;

// The format bytes of a record: one for 2-byte pixels, a range for 4-byte ones.
inline constexpr std::uint8_t kFormatTwoBytePixels = 16;
inline constexpr std::uint8_t kFormatFourBytePixelsFirst = 24;
inline constexpr std::uint8_t kFormatFourBytePixelsLast = 32;

// The largest picture the archive's owner stores.
inline constexpr int kMaxImageWidth = 320;
inline constexpr int kMaxImageHeight = 240;
static_assert(kMaxImageWidth <= 0xFFFF && kMaxImageHeight <= 0xFFFF,
              "width and height are 16-bit fields, whose high bytes the scan tests");

inline constexpr std::int32_t kMaxImagePixels = kMaxImageWidth * kMaxImageHeight;

// How a record stores its pixels, a closed set: each place that handles
// pixels switches over it with no default, so that the compiler names every
// place a new layout must reach. The scan derives it from the format byte.
enum class PixelLayout : std::uint8_t {
    rgb565,  // format byte 16: a u16 little-endian, red in bits 15-11,
             // green in 10-5, blue in 4-0
    bgra,    // format bytes 24 to 32: blue, green, red and a fourth byte
             // that is carried but never interpreted
};

constexpr int layout_bytes_per_pixel(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::rgb565:
            return 2;
        case PixelLayout::bgra:
            return 4;
    }
    return 0;  // a value that names no layout
}

// The widest record pixel, over every value a PixelLayout can hold, so that
// a new layout counts as soon as layout_bytes_per_pixel gives its size. It
// sizes the row buffers and the largest record.
inline constexpr int kMaxRecordBytesPerPixel = [] {
    int widest = 0;
    for (int value = 0; value <= 0xFF; ++value) {
        widest = std::max(widest, layout_bytes_per_pixel(static_cast<PixelLayout>(value)));
    }
    return widest;
}();

inline constexpr int kMaxRecordRowSize = kMaxImageWidth * kMaxRecordBytesPerPixel;

// The largest picture's pixels in the widest layout.
inline constexpr std::int32_t kMaxPixelDataSize = kMaxImagePixels * kMaxRecordBytesPerPixel;
inline constexpr std::int32_t kMaxRecordSize = kRecordHeaderSize + kMaxPixelDataSize;

// A record whose header starts just below the capacity claims pixels up to
// kMaxPixelDataSize bytes beyond it. The image carries that much zero padding
// so that such pixels read as 0 and no reader needs a bounds test per pixel.
// The scan's block test reads a few bytes into it too.
inline constexpr std::int32_t kArchivePadding = kMaxRecordSize;

// Image file names are made from this template: the zeros are replaced by the
// image number's last digits, so the names repeat every kImageNameCycle
// records.
inline constexpr std::string_view kImageNameTemplate = "img000.tga";
inline constexpr std::size_t kImageNameFirstDigit = kImageNameTemplate.find('0');
inline constexpr std::size_t kImageNameDigits =
    kImageNameTemplate.rfind('0') + 1 - kImageNameFirstDigit;
inline constexpr std::int32_t kImageNameCycle = 1000;
static_assert(
    [] {
        std::int32_t numbers = 1;
        for (std::size_t i = 0; i < kImageNameDigits; ++i) {
            numbers *= 10;
        }
        return numbers;
    }() == kImageNameCycle,
    "the name template has as many digits as the cycle needs");

// Little-endian numbers, read and written whatever the machine's own byte
// order; on a little-endian machine each is one plain load or store, which
// keeps the pixel loops open to the compiler's vectoriser.
inline std::uint16_t read_u16le(const std::uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t read_u32le(const std::uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

inline void write_u16le(std::uint8_t* bytes, std::uint16_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &value, sizeof value);
        return;
    }
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void write_u32le(std::uint8_t* bytes, std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &value, sizeof value);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The archive as loaded. It must start zero-filled (give it static storage or
// value-initialise it) and is only read once loaded.
struct ArchiveImage {
    std::array<std::uint8_t, kArchiveCapacity + kArchivePadding> data{};
    std::int32_t loaded_size = 0;
};

// A closed set: every use switches over it.
enum class LoadOutcome {
    loaded,
    not_found,    // the archive's name reaches no file
    not_opened,   // a file that could not be opened for reading: held by
                  // another program, or not readable by this user
    read_failed,  // it opened, but reading it failed, or it is no regular file
};

// One read of at most kArchiveCapacity bytes from the start of an archive
// stream that nothing has read from yet. The stream is made unbuffered, so
// the bytes go straight into the image.
LoadOutcome read_archive_stream(std::FILE* archive, ArchiveImage& image);

// The load: opens the archive for reading, reads it with read_archive_stream
// and closes it at once.
LoadOutcome load_archive_image(ArchiveImage& image, const char* path = kArchiveFileName);

// The layout of a record format byte; nothing for every other byte value.
std::optional<PixelLayout> record_pixel_layout(std::uint8_t format);

// 2 or 4 for a record format byte, 0 for every other byte value.
int record_bytes_per_pixel(std::uint8_t format);

// The record test on five header bytes.
bool is_record_header(const std::uint8_t* header);

struct ImageRecord {
    std::int32_t offset = 0;  // of the format byte
    std::uint8_t format = 0;
    PixelLayout layout = PixelLayout::rgb565;  // from the format byte
    int width = 0;
    int height = 0;
    int bytes_per_pixel = 0;  // of the layout
    std::int32_t image_number = 0;
};

inline std::int32_t pixel_data_offset(const ImageRecord& record) {
    return record.offset + kRecordHeaderSize;
}

inline std::int32_t pixel_data_size(const ImageRecord& record) {
    return record.width * record.height * record.bytes_per_pixel;
}

// One forward pass over an image. Candidates advance one byte at a time; a
// yielded record is jumped over whole, so records never overlap and nothing
// inside one is ever taken for a header.
struct RecordScanner {
    explicit RecordScanner(const ArchiveImage& scanned) : image(&scanned) {}

    const ArchiveImage* image;
    std::int32_t position = 0;
    std::int32_t next_image_number = 0;
};

std::optional<ImageRecord> next_record(RecordScanner& scanner);

// The template with the digits of image_number mod kImageNameCycle,
// NUL-terminated.
using ImageFileName = std::array<char, kImageNameTemplate.size() + 1>;
ImageFileName image_file_name(std::int32_t image_number);

// The record that owns each file name: names repeat every kImageNameCycle
// records, and a name holds the last record that maps to it, so only the
// last kImageNameCycle records of the scan have a file of their own. An
// earlier record of a name would be written with a later one's pixels.
struct NamedRecords {
    std::array<ImageRecord, kImageNameCycle> last{};  // at image_number % kImageNameCycle
    std::int32_t count = 0;                           // records in the whole scan

    // The first image number that owns its name.
    std::int32_t first_number() const {
        return count > kImageNameCycle ? count - kImageNameCycle : 0;
    }
    bool owns_name(std::int32_t image_number) const { return image_number >= first_number(); }
    const ImageRecord& record(std::int32_t image_number) const {
        return last[static_cast<std::size_t>(image_number % kImageNameCycle)];
    }
};

// One scan of the whole image.
void find_named_records(const ArchiveImage& image, NamedRecords& found);

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

inline char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// How a system compares file names: as they are, or, as Windows does,
// without regard to the case of their letters.
enum class LetterCase { significant, ignored };

// Whether opening the template's names finds the entry `name`: true exactly
// when `name` is one of the names image_file_name gives, compared as
// `letter_case` says.
bool is_image_file_name(std::string_view name, LetterCase letter_case);

// The image number that a name for which is_image_file_name holds gives,
// mod kImageNameCycle.
std::int32_t image_name_number(std::string_view name);

// Whether `name` is nearly the archive's, as a renamed or copied archive's
// name is: the archive's name in other capitals, or a name that begins with
// its stem and holds its extension, both without regard to case
// ("QV7_RS.BIN", "qv7_rs.bin.bak", "QV7_rs - Copy.bin"). The archive's name
// itself is not.
bool is_near_archive_name(std::string_view name);

}  // namespace rs
