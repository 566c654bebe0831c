// SPDX-License-Identifier: MIT
#include "archive_format/archive_image.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rs {

LoadOutcome read_archive_stream(std::FILE* archive, ArchiveImage& image) {
    std::setvbuf(archive, nullptr, _IONBF, 0);
    const std::size_t delivered = std::fread(image.data.data(), 1, kArchiveCapacity, archive);
    image.loaded_size = static_cast<std::int32_t>(delivered);
    // A read error is not an empty archive: an archive that is only partly
    // loaded would be scanned, and rewritten, as if it were whole.
    return std::ferror(archive) != 0 ? LoadOutcome::read_failed : LoadOutcome::loaded;
}

LoadOutcome load_archive_image(ArchiveImage& image, const char* path) {
    std::FILE* archive = std::fopen(path, "rb");
    if (archive == nullptr) {
        return errno == ENOENT || errno == ENOTDIR ? LoadOutcome::not_found
                                                   : LoadOutcome::not_opened;
    }
    const LoadOutcome outcome = read_archive_stream(archive, image);
    std::fclose(archive);
    return outcome;
}

namespace {

// Without branches, so that the scan's marking loop is vectorised.
bool is_record_format(std::uint8_t format) {
    return (format == kFormatTwoBytePixels) |
           ((format >= kFormatFourBytePixelsFirst) & (format <= kFormatFourBytePixelsLast));
}

// The layout of a format byte that passed the record test.
PixelLayout layout_of_record_format(std::uint8_t format) {
    return format == kFormatTwoBytePixels ? PixelLayout::rgb565 : PixelLayout::bgra;
}

}  // namespace

std::optional<PixelLayout> record_pixel_layout(std::uint8_t format) {
    if (!is_record_format(format)) {
        return std::nullopt;
    }
    return layout_of_record_format(format);
}

int record_bytes_per_pixel(std::uint8_t format) {
    const std::optional<PixelLayout> layout = record_pixel_layout(format);
    return layout ? layout_bytes_per_pixel(*layout) : 0;
}

bool is_record_header(const std::uint8_t* header) {
    const int width = read_u16le(header + 1);
    const int height = read_u16le(header + 3);
    return is_record_format(header[0]) && width >= 1 && width <= kMaxImageWidth && height >= 1 &&
           height <= kMaxImageHeight;
}

namespace {

// The scan looks at a block of candidates at a time, in loops without
// branches that the compiler turns into vector instructions. A candidate can
// pass the record test only when the high bytes of its width and height are
// small enough: the first loop asks that of every candidate of the block, so
// that a block without such a candidate, the common kind, is passed over at
// once. In a block with one, the second loop marks the candidates that also
// have a record format byte, and memchr finds the marks: only those get the
// record test, so the records found are exactly those of a byte-by-byte walk.
constexpr std::int32_t kScanBlock = 512;
static_assert(kScanBlock + kRecordHeaderSize <= kArchivePadding,
              "the loops read past the loaded bytes into the padding");

// The bits that the high byte of a passing width or height may have set.
constexpr std::uint8_t high_byte_bits(int largest) {
    return static_cast<std::uint8_t>(std::bit_ceil(static_cast<unsigned>(largest >> 8) + 1) - 1);
}

// 0 when neither high byte has a bit that no passing one has.
std::uint8_t high_bytes_too_large(const std::uint8_t* candidate) {
    return static_cast<std::uint8_t>((candidate[2] & ~high_byte_bits(kMaxImageWidth)) |
                                     (candidate[4] & ~high_byte_bits(kMaxImageHeight)));
}

std::uint8_t scan_mark(const std::uint8_t* candidate) {
    const bool record_format = is_record_format(candidate[0]);
    const bool high_bytes_pass = high_bytes_too_large(candidate) == 0;
    return static_cast<std::uint8_t>(record_format & high_bytes_pass);
}

ImageRecord take_record(RecordScanner& scanner, std::int32_t p) {
    const std::uint8_t* header = scanner.image->data.data() + p;
    const PixelLayout layout = layout_of_record_format(header[0]);
    // Initialised whole: measured, the compiler then builds it in place,
    // where assignments field by field went through a copy on the stack.
    const ImageRecord record{.offset = p,
                             .format = header[0],
                             .layout = layout,
                             .width = read_u16le(header + 1),
                             .height = read_u16le(header + 3),
                             .bytes_per_pixel = layout_bytes_per_pixel(layout),
                             .image_number = scanner.next_image_number};
    scanner.position = p + kRecordHeaderSize + pixel_data_size(record);
    ++scanner.next_image_number;
    return record;
}

// The first candidate from p on that passes the record test, or end if none
// does. The block loop is a function of its own, so that a record found at
// once by next_record costs no block set-up.
std::int32_t next_record_start(const std::uint8_t* data, std::int32_t p, std::int32_t end) {
    // Aligned, so that memchr's instruction count does not depend on where
    // the stack lies.
    alignas(64) std::array<std::uint8_t, kScanBlock> marks;
    for (; p < end; p += kScanBlock) {
        std::uint8_t least = 0xFF;
        for (std::int32_t i = 0; i < kScanBlock; ++i) {
            least = std::min(least, high_bytes_too_large(data + p + i));
        }
        if (least != 0) {
            continue;
        }
        for (std::size_t i = 0; i < marks.size(); ++i) {
            marks[i] = scan_mark(data + p + i);
        }
        const std::uint8_t* const last = marks.data() + std::min(kScanBlock, end - p);
        for (const std::uint8_t* m = marks.data();
             (m = static_cast<const std::uint8_t*>(
                  std::memchr(m, 1, static_cast<std::size_t>(last - m)))) != nullptr;
             ++m) {
            const auto candidate = p + static_cast<std::int32_t>(m - marks.data());
            if (is_record_header(data + candidate)) {
                return candidate;
            }
        }
    }
    return end;
}

}  // namespace

std::optional<ImageRecord> next_record(RecordScanner& scanner) {
    const std::uint8_t* data = scanner.image->data.data();
    // Each candidate needs all five header bytes below the loaded size.
    const std::int32_t end = scanner.image->loaded_size - (kRecordHeaderSize - 1);
    const std::int32_t p = scanner.position;
    std::int32_t start = end;
    if (p < end) {
        // Records often follow one another directly: the first candidate is
        // tested on its own.
        start = is_record_header(data + p) ? p : next_record_start(data, p + 1, end);
    }
    if (start == end) {
        scanner.position = scanner.image->loaded_size;
        return std::nullopt;
    }
    return take_record(scanner, start);
}

ImageFileName image_file_name(std::int32_t image_number) {
    ImageFileName name{};
    std::copy(kImageNameTemplate.begin(), kImageNameTemplate.end(), name.begin());
    std::int32_t n = image_number % kImageNameCycle;
    for (std::size_t i = kImageNameFirstDigit + kImageNameDigits; i > kImageNameFirstDigit; --i) {
        name[i - 1] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return name;
}

void find_named_records(const ArchiveImage& image, NamedRecords& found) {
    found.count = 0;
    RecordScanner scanner(image);
    while (const std::optional<ImageRecord> record = next_record(scanner)) {
        found.last[static_cast<std::size_t>(record->image_number % kImageNameCycle)] = *record;
        found.count = record->image_number + 1;
    }
}

std::int32_t image_name_number(std::string_view name) {
    std::int32_t number = 0;
    for (std::size_t i = kImageNameFirstDigit; i < kImageNameFirstDigit + kImageNameDigits; ++i) {
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace

bool is_near_archive_name(std::string_view name) {
    const std::string_view archive = kArchiveFileName;
    const std::size_t dot = archive.rfind('.');
    const std::string_view stem = archive.substr(0, dot);
    const std::string_view extension = archive.substr(dot);
    if (name == archive) {
        return false;
    }
    if (same_ignoring_case(name, archive)) {
        return true;
    }
    if (name.size() < stem.size() || !same_ignoring_case(name.substr(0, stem.size()), stem)) {
        return false;
    }
    for (std::size_t i = 0; i + extension.size() <= name.size(); ++i) {
        if (same_ignoring_case(name.substr(i, extension.size()), extension)) {
            return true;
        }
    }
    return false;
}

bool is_image_file_name(std::string_view name, LetterCase letter_case) {
    if (name.size() != kImageNameTemplate.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char wanted = kImageNameTemplate[i];
        const bool digit = i >= kImageNameFirstDigit && i < kImageNameFirstDigit + kImageNameDigits;
        const bool same = digit ? is_ascii_digit(name[i])
                          : letter_case == LetterCase::ignored
                              ? ascii_lower(name[i]) == ascii_lower(wanted)
                              : name[i] == wanted;
        if (!same) {
            return false;
        }
    }
    return true;
}

}  // namespace rs
