#include "archive_format/archive_image.h"

#include <cstdio>
#include <cstring>

namespace rs {

LoadOutcome load_archive_image(ArchiveImage& image, const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return LoadOutcome::not_found;
    }
    const std::size_t delivered = std::fread(image.data.data(), 1, kArchiveCapacity, file);
    // A read error is not an empty archive: an archive that is only partly
    // loaded would be scanned, and rewritten, as if it were whole.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    image.loaded_size = static_cast<std::int32_t>(delivered);
    return failed ? LoadOutcome::read_failed : LoadOutcome::loaded;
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

std::optional<ImageRecord> next_record(RecordScanner& scanner) {
    const std::uint8_t* data = scanner.image->data.data();
    const std::int32_t size = scanner.image->loaded_size;
    std::int32_t p = scanner.position;
    // Each candidate needs all five header bytes below the loaded size.
    while (p + 4 < size) {
        // A passing height is below 256, so a header's last byte is always 0.
        // Searching for that byte skips, in one fast pass, every candidate
        // that would fail the record test anyway; those that remain get the
        // full test, so the records found are exactly those of a byte-by-byte
        // walk.
        const void* zero = std::memchr(data + p + 4, 0, static_cast<std::size_t>(size - (p + 4)));
        if (zero == nullptr) {
            break;
        }
        p = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(zero) - data) - 4;
        if (is_record_header(data + p)) {
            ImageRecord record;
            record.offset = p;
            record.format = data[p];
            record.width = read_u16le(data + p + 1);
            record.height = read_u16le(data + p + 3);
            record.bytes_per_pixel = record_bytes_per_pixel(record.format);
            record.image_number = scanner.next_image_number;
            scanner.position = p + kRecordHeaderSize + pixel_data_size(record);
            ++scanner.next_image_number;
            return record;
        }
        ++p;
    }
    scanner.position = size;
    return std::nullopt;
}

ImageFileName image_file_name(std::int32_t image_number) {
    const std::int32_t n = image_number % kImageNameCycle;
    return {'i',
            'm',
            'g',
            static_cast<char>('0' + n / 100),
            static_cast<char>('0' + n / 10 % 10),
            static_cast<char>('0' + n % 10),
            '.',
            't',
            'g',
            'a',
            '\0'};
}

}  // namespace rs
