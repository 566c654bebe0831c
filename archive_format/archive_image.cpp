#include "archive_format/archive_image.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace rs {

LoadOutcome read_archive_image(std::FILE* archive, ArchiveImage& image) {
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
        return LoadOutcome::not_found;
    }
    const LoadOutcome outcome = read_archive_image(archive, image);
    std::fclose(archive);
    return outcome;
}

const char* load_failure_message(LoadOutcome outcome) {
    switch (outcome) {
        case LoadOutcome::not_found:
            return "ERROR: QV7_rs.bin not found\n";
        case LoadOutcome::read_failed:
            return "ERROR: QV7_rs.bin could not be read\n";
        case LoadOutcome::loaded:
            break;
    }
    return "";
}

int record_bytes_per_pixel(std::uint8_t format) {
    if (format == kFormatTwoBytePixels) {
        return 2;
    }
    if (format >= kFormatFourBytePixelsFirst && format <= kFormatFourBytePixelsLast) {
        return 4;
    }
    return 0;
}

bool is_record_header(const std::uint8_t* header) {
    const int width = read_u16le(header + 1);
    const int height = read_u16le(header + 3);
    return record_bytes_per_pixel(header[0]) != 0 && width >= 1 && width <= kMaxImageWidth &&
           height >= 1 && height <= kMaxImageHeight;
}

namespace {

// The scan looks at candidates a block at a time. A branch-free test, which
// the compiler turns into vector instructions, gives each candidate of the
// block a value: the high bytes of its width and of its height, without the
// bits that the high bytes of a passing width and height may have. Only a
// candidate of value 0 can pass the record test, so a block without one is
// passed over whole, and in a block with one only those candidates get the
// full test: the records found are exactly those of a byte-by-byte walk.
constexpr std::int32_t kScanBlock = 256;

// The test reads up to 4 bytes past the block's last candidate; near the end
// of the loaded bytes those lie in the padding.
static_assert(kScanBlock + kRecordHeaderSize <= kArchivePadding,
              "the block test reads past the loaded bytes into the padding");

// The bits that the high byte of a passing width or height may have set.
constexpr std::uint8_t high_byte_bits(int largest) {
    return static_cast<std::uint8_t>(std::bit_ceil(static_cast<unsigned>(largest >> 8) + 1) - 1);
}
constexpr auto kWidthHighByteOthers = static_cast<std::uint8_t>(~high_byte_bits(kMaxImageWidth));
constexpr auto kHeightHighByteOthers = static_cast<std::uint8_t>(~high_byte_bits(kMaxImageHeight));

std::uint8_t block_test_value(const std::uint8_t* candidate) {
    return static_cast<std::uint8_t>((candidate[2] & kWidthHighByteOthers) |
                                     (candidate[4] & kHeightHighByteOthers));
}

ImageRecord take_record(RecordScanner& scanner, std::int32_t p) {
    const std::uint8_t* header = scanner.image->data.data() + p;
    ImageRecord record;
    record.offset = p;
    record.format = header[0];
    record.width = read_u16le(header + 1);
    record.height = read_u16le(header + 3);
    record.bytes_per_pixel = record_bytes_per_pixel(record.format);
    record.image_number = scanner.next_image_number;
    scanner.position = p + kRecordHeaderSize + pixel_data_size(record);
    ++scanner.next_image_number;
    return record;
}

}  // namespace

std::optional<ImageRecord> next_record(RecordScanner& scanner) {
    const std::uint8_t* data = scanner.image->data.data();
    const std::int32_t size = scanner.image->loaded_size;
    std::int32_t p = scanner.position;
    // Each candidate needs all five header bytes below the loaded size.
    // Records often follow one another directly: the first candidate is
    // tested on its own.
    if (p + 4 < size && is_record_header(data + p)) {
        return take_record(scanner, p);
    }
    ++p;
    alignas(64) std::array<std::uint8_t, kScanBlock> values;
    while (p + 4 < size) {
        const std::uint8_t* block = data + p;
        std::uint8_t least = 0xFF;
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = block_test_value(block + i);
            least = std::min(least, values[i]);
        }
        if (least == 0) {
            // The candidates of value 0 get the record test, in order; those
            // that start too close to the end are left out.
            const auto count = static_cast<std::size_t>(std::min(kScanBlock, size - 4 - p));
            const std::uint8_t* end = values.data() + count;
            for (const std::uint8_t* v = values.data();
                 (v = static_cast<const std::uint8_t*>(
                      std::memchr(v, 0, static_cast<std::size_t>(end - v)))) != nullptr;
                 ++v) {
                const auto candidate = p + static_cast<std::int32_t>(v - values.data());
                if (is_record_header(data + candidate)) {
                    return take_record(scanner, candidate);
                }
            }
        }
        p += kScanBlock;
    }
    scanner.position = size;
    return std::nullopt;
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
