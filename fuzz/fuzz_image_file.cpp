// An arbitrary image file offered to an arbitrary record. The input is the
// record's 5 header bytes followed by the file's bytes.
//
// Holds for any input: nothing is read or written outside the buffers; a
// refused file leaves the archive as it was; a taken file is written only
// when it changes the record's pixels, changes nothing but them, keeps the
// record's fourth bytes when it carries none of its own, and exports and
// imports back to exactly what was written.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "archive_format/archive_image.h"
#include "archive_format/tga_image.h"
#include "fuzz_check.h"
#include "rs_inject/inject.h"

using namespace rs;

namespace {

// On the heap, so that the sanitizer notices a read past either end.
ArchiveImage& image() {
    static auto* loaded = new ArchiveImage();
    return *loaded;
}

InjectBuffers& buffers() {
    static auto* reused = new InjectBuffers();
    return *reused;
}

// The image file: one scratch file, rewritten for each input, since the
// injector reads through the system's own calls.
ReadableFile image_file_holding(const std::uint8_t* bytes, std::size_t size) {
    static std::FILE* const scratch = std::tmpfile();
    FUZZ_CHECK(scratch != nullptr);
    const int fd = fileno(scratch);
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, bytes, size, 0) == static_cast<ssize_t>(size));
    FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
    return {fd, OpenOutcome::opened, static_cast<std::int64_t>(size)};
}

// The kept inputs' record, and their file's header and bytes per pixel when
// it passes both checks against that record (0 when it does not).
struct KeptFile {
    ImageRecord record;
    TgaHeader header;
    int bytes_per_pixel = 0;
    std::size_t file_size = 0;
};

KeptFile kept_file(const std::uint8_t* data, std::size_t size) {
    KeptFile kept;
    if (size < kRecordHeaderSize || !is_record_header(data)) {
        return kept;
    }
    kept.record.format = data[0];
    kept.record.layout = *record_pixel_layout(data[0]);
    kept.record.width = read_u16le(data + 1);
    kept.record.height = read_u16le(data + 3);
    kept.record.bytes_per_pixel = layout_bytes_per_pixel(kept.record.layout);
    kept.file_size = size - kRecordHeaderSize;
    if (kept.file_size >= kept.header.bytes.size()) {
        std::memcpy(kept.header.bytes.data(), data + kRecordHeaderSize, kept.header.bytes.size());
        if (tga_form_ok(kept.header)) {
            kept.bytes_per_pixel = tga_geometry_bytes_per_pixel(kept.header, kept.record);
        }
    }
    return kept;
}

std::size_t block_size(const KeptFile& kept) {
    return static_cast<std::size_t>(kept.bytes_per_pixel * kept.record.width * kept.record.height);
}

bool largest_record(const ImageRecord& record) {
    return record.width == kMaxImageWidth && record.height == kMaxImageHeight;
}

// deep-pixels-larger-than-the-buffer: a file for the largest record that
// passes both checks and holds its whole pixel block, which is larger than
// the pixel buffer.
bool deep_pixels_larger_than_the_buffer(const std::uint8_t* data, std::size_t size) {
    const KeptFile kept = kept_file(data, size);
    return largest_record(kept.record) && kept.bytes_per_pixel != 0 &&
           block_size(kept) > static_cast<std::size_t>(kPixelBufferCapacity) &&
           kept.file_size >= kept.header.bytes.size() + block_size(kept);
}

// largest-record-empty-file: the largest record and an empty file.
bool largest_record_empty_file(const std::uint8_t* data, std::size_t size) {
    const KeptFile kept = kept_file(data, size);
    return largest_record(kept.record) && kept.file_size == 0;
}

// top-row-first-24-bit: a whole 24-bit file whose descriptor says top row first.
bool top_row_first_24_bit(const std::uint8_t* data, std::size_t size) {
    const KeptFile kept = kept_file(data, size);
    return kept.bytes_per_pixel == 3 && tga_rows_top_first(kept.header) &&
           kept.file_size >= kept.header.bytes.size() + block_size(kept);
}

constexpr KeptInput kKeptInputs[] = {
    {"deep-pixels-larger-than-the-buffer", deep_pixels_larger_than_the_buffer},
    {"largest-record-empty-file", largest_record_empty_file},
    {"top-row-first-24-bit", top_row_first_24_bit},
};

}  // namespace

std::span<const KeptInput> kept_inputs() { return kKeptInputs; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < static_cast<std::size_t>(kRecordHeaderSize) || !is_record_header(data)) {
        return 0;
    }
    // The archive: the header, then pixels whose fourth bytes all differ
    // from their neighbours.
    ArchiveImage& loaded = image();
    std::memset(loaded.data.data(), 0, static_cast<std::size_t>(loaded.loaded_size));
    std::memcpy(loaded.data.data(), data, kRecordHeaderSize);
    RecordScanner scanner(loaded);
    loaded.loaded_size = kRecordHeaderSize;
    const ImageRecord record = *next_record(scanner);
    const auto pixel_bytes = static_cast<std::size_t>(pixel_data_size(record));
    for (std::size_t i = 0; i < pixel_bytes; ++i) {
        loaded.data[kRecordHeaderSize + i] = static_cast<std::uint8_t>(i * 7 + i / 5);
    }
    loaded.loaded_size = kRecordHeaderSize + static_cast<std::int32_t>(pixel_bytes);
    const std::vector<std::uint8_t> before(loaded.data.begin(),
                                           loaded.data.begin() + loaded.loaded_size);
    std::vector<std::uint8_t> archive_bytes = before;

    const ReadableFile file =
        image_file_holding(data + kRecordHeaderSize, size - kRecordHeaderSize);
    std::FILE* archive = fmemopen(archive_bytes.data(), archive_bytes.size(), "r+");
    FUZZ_CHECK(archive != nullptr);
    std::setvbuf(archive, nullptr, _IONBF, 0);
    const InjectOutcome outcome = inject_image_file(file, archive, loaded, record, buffers());
    std::fclose(archive);

    FUZZ_CHECK(outcome != InjectOutcome::write_failed);
    FUZZ_CHECK(std::memcmp(archive_bytes.data(), before.data(), kRecordHeaderSize) == 0);
    // The record's bytes are written when, and only when, the file changes them.
    FUZZ_CHECK((archive_bytes != before) == (outcome == InjectOutcome::written));
    if (outcome != InjectOutcome::written && outcome != InjectOutcome::unchanged) {
        return 0;
    }
    TgaHeader header;
    std::memcpy(header.bytes.data(), data + kRecordHeaderSize, header.bytes.size());
    const int file_bytes_per_pixel = tga_geometry_bytes_per_pixel(header, record);
    FUZZ_CHECK(tga_form_ok(header) && file_bytes_per_pixel >= kTgaMinPixelDepth / 8);
    FUZZ_CHECK(size - kRecordHeaderSize >=
               header.bytes.size() + static_cast<std::size_t>(file_bytes_per_pixel) * pixel_bytes /
                                         static_cast<std::size_t>(record.bytes_per_pixel));
    switch (record.layout) {
        case PixelLayout::rgb565:
            break;
        case PixelLayout::bgra:
            // A file of any other depth than 32 bits leaves the fourth bytes.
            if (file_bytes_per_pixel != 4) {
                for (std::size_t i = kRecordHeaderSize + 3; i < before.size(); i += 4) {
                    FUZZ_CHECK(archive_bytes[i] == before[i]);
                }
            }
            break;
    }

    // What was written exports and imports back to itself.
    static auto* written = new ArchiveImage();
    std::memcpy(written->data.data(), archive_bytes.data(), archive_bytes.size());
    written->loaded_size = static_cast<std::int32_t>(archive_bytes.size());
    FUZZ_CHECK(export_then_import_gives_back(*written, record));
    std::memset(written->data.data(), 0, archive_bytes.size());
    return 0;
}
