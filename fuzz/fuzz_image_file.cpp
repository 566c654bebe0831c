// SPDX-License-Identifier: MIT
// An arbitrary image file offered to an arbitrary record. The input is the
// record's 5 header bytes followed by the file's bytes.
//
// Holds for any input: nothing is read or written outside the buffers; a
// refused file leaves the archive as it was; a file that passes both header
// checks is taken exactly when it holds every pixel (run-length packets
// decoded one pixel at a time here, as plainly as they can be); a taken file
// is written only when it changes the record's pixels, changes nothing but
// them, to what its pixels convert to, keeps the record's fourth bytes when
// it carries none of its own, and exports and imports back to exactly what
// was written.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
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

// The run-length block decoded one pixel at a time: nothing when the packets
// end before the last pixel.
std::optional<std::vector<std::uint8_t>> decoded_plainly(const std::uint8_t* packets,
                                                         std::size_t size, int pixel_size,
                                                         std::size_t pixel_count) {
    const auto step = static_cast<std::size_t>(pixel_size);
    std::vector<std::uint8_t> block;
    std::size_t at = 0;
    while (block.size() < pixel_count * step) {
        if (at >= size) {
            return std::nullopt;
        }
        const std::uint8_t h = packets[at++];
        const bool run = (h & 0x80) != 0;
        const std::size_t count = (h & 0x7Fu) + 1;
        for (std::size_t i = 0; i < count && block.size() < pixel_count * step; ++i) {
            const std::size_t from = run ? at : at + i * step;
            if (from + step > size) {
                return std::nullopt;
            }
            block.insert(block.end(), packets + from, packets + from + step);
        }
        at += run ? step : count * step;
    }
    return block;
}

// A file offered to a record, as far as its header's checks go: its pixel
// block when it passes both and holds every pixel.
struct OfferedFile {
    ImageRecord record;
    TgaHeader header;
    std::optional<TgaEncoding> encoding;
    int bytes_per_pixel = 0;  // 0 unless both checks pass
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;

    std::size_t pixel_count() const {
        return static_cast<std::size_t>(record.width) * static_cast<std::size_t>(record.height);
    }
    std::size_t block_offset() const {
        return static_cast<std::size_t>(tga_pixel_block_offset(header));
    }
    std::optional<std::vector<std::uint8_t>> block() const {
        if (bytes_per_pixel == 0 || size < block_offset()) {
            return std::nullopt;
        }
        const std::uint8_t* stored = bytes + block_offset();
        const std::size_t stored_size = size - block_offset();
        switch (*encoding) {
            case TgaEncoding::uncompressed: {
                const std::size_t block_size =
                    static_cast<std::size_t>(bytes_per_pixel) * pixel_count();
                if (stored_size < block_size) {
                    return std::nullopt;
                }
                return std::vector<std::uint8_t>(stored, stored + block_size);
            }
            case TgaEncoding::run_length:
                return decoded_plainly(stored, stored_size, bytes_per_pixel, pixel_count());
        }
        return std::nullopt;
    }
};

OfferedFile offered_file(const ImageRecord& record, const std::uint8_t* bytes, std::size_t size) {
    OfferedFile offered;
    offered.record = record;
    offered.bytes = bytes;
    offered.size = size;
    if (size >= offered.header.bytes.size()) {
        std::memcpy(offered.header.bytes.data(), bytes, offered.header.bytes.size());
        offered.encoding = tga_encoding(offered.header);
        if (offered.encoding) {
            offered.bytes_per_pixel =
                tga_geometry_bytes_per_pixel(offered.header, *offered.encoding, record);
        }
    }
    return offered;
}

// A kept input's record and file: nothing when it starts with no record header.
std::optional<OfferedFile> kept_file(const std::uint8_t* data, std::size_t size) {
    if (size < kRecordHeaderSize || !is_record_header(data)) {
        return std::nullopt;
    }
    ImageRecord record;
    record.format = data[0];
    record.layout = *record_pixel_layout(data[0]);
    record.width = read_u16le(data + 1);
    record.height = read_u16le(data + 3);
    record.bytes_per_pixel = layout_bytes_per_pixel(record.layout);
    return offered_file(record, data + kRecordHeaderSize, size - kRecordHeaderSize);
}

bool encoded_as(const OfferedFile& file, TgaEncoding encoding) {
    return file.encoding == encoding && file.bytes_per_pixel != 0;
}

bool largest_record(const ImageRecord& record) {
    return record.width == kMaxImageWidth && record.height == kMaxImageHeight;
}

// deep-pixels-larger-than-the-buffer: a file for the largest record that
// passes both checks and holds its whole pixel block, which is larger than
// the pixel buffer.
bool deep_pixels_larger_than_the_buffer(const std::uint8_t* data, std::size_t size) {
    const std::optional<OfferedFile> kept = kept_file(data, size);
    if (!kept || !largest_record(kept->record) || !encoded_as(*kept, TgaEncoding::uncompressed)) {
        return false;
    }
    const std::size_t block_size =
        static_cast<std::size_t>(kept->bytes_per_pixel) * kept->pixel_count();
    return block_size > static_cast<std::size_t>(kPixelBufferCapacity) &&
           kept->size >= kept->block_offset() + block_size;
}

// largest-record-empty-file: the largest record and an empty file.
bool largest_record_empty_file(const std::uint8_t* data, std::size_t size) {
    const std::optional<OfferedFile> kept = kept_file(data, size);
    return kept && largest_record(kept->record) && kept->size == 0;
}

// top-row-first-24-bit: a whole 24-bit file whose descriptor says top row first.
bool top_row_first_24_bit(const std::uint8_t* data, std::size_t size) {
    const std::optional<OfferedFile> kept = kept_file(data, size);
    return kept && encoded_as(*kept, TgaEncoding::uncompressed) && kept->bytes_per_pixel == 3 &&
           tga_rows_top_first(kept->header) && kept->block();
}

// longest-image-id: a whole uncompressed file behind an image ID of 255 bytes.
bool longest_image_id(const std::uint8_t* data, std::size_t size) {
    const std::optional<OfferedFile> kept = kept_file(data, size);
    return kept && encoded_as(*kept, TgaEncoding::uncompressed) &&
           kept->block_offset() == kTgaHeaderSize + kTgaMaxIdLength && kept->block();
}

// The header bytes of the packets that give a run-length file's pixels, up to
// its last pixel.
std::vector<std::uint8_t> packet_headers(const OfferedFile& file) {
    std::vector<std::uint8_t> headers;
    std::size_t at = file.block_offset();
    for (std::size_t pixels = 0; pixels < file.pixel_count() && at < file.size;) {
        const std::uint8_t h = file.bytes[at];
        headers.push_back(h);
        pixels += (h & 0x7Fu) + 1;
        at += 1 + static_cast<std::size_t>(file.bytes_per_pixel) *
                      ((h & 0x80) != 0 ? 1 : (h & 0x7Fu) + 1);
    }
    return headers;
}

// run-length-runs-and-raw-packets: a whole run-length file, behind an image
// ID, with both kinds of packet, one of which runs on past the last pixel.
bool run_length_runs_and_raw_packets(const std::uint8_t* data, std::size_t size) {
    const std::optional<OfferedFile> kept = kept_file(data, size);
    if (!kept || !encoded_as(*kept, TgaEncoding::run_length) ||
        kept->block_offset() == kTgaHeaderSize || !kept->block()) {
        return false;
    }
    const std::vector<std::uint8_t> headers = packet_headers(*kept);
    std::size_t pixels = 0;
    for (const std::uint8_t h : headers) {
        pixels += (h & 0x7Fu) + 1;
    }
    const auto run = [](std::uint8_t h) { return (h & 0x80) != 0; };
    return std::any_of(headers.begin(), headers.end(), run) &&
           !std::all_of(headers.begin(), headers.end(), run) && pixels > kept->pixel_count();
}

// run-length-cut-inside-a-run: a run-length file that ends inside the pixel
// of a run packet, before its last pixel.
bool run_length_cut_inside_a_run(const std::uint8_t* data, std::size_t size) {
    const std::optional<OfferedFile> kept = kept_file(data, size);
    if (!kept || !encoded_as(*kept, TgaEncoding::run_length) || kept->block()) {
        return false;
    }
    const std::vector<std::uint8_t> headers = packet_headers(*kept);
    return !headers.empty() && (headers.back() & 0x80) != 0;
}

// png-saved-under-the-tga-name: a file that begins as a PNG file does, whose
// refusal names the format.
bool png_saved_under_the_tga_name(const std::uint8_t* data, std::size_t size) {
    const std::optional<OfferedFile> kept = kept_file(data, size);
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return kept && kept->size >= kTgaHeaderSize + sizeof kPng &&
           std::memcmp(kept->bytes, kPng, sizeof kPng) == 0;
}

constexpr KeptInput kKeptInputs[] = {
    {"deep-pixels-larger-than-the-buffer", deep_pixels_larger_than_the_buffer},
    {"largest-record-empty-file", largest_record_empty_file},
    {"longest-image-id", longest_image_id},
    {"png-saved-under-the-tga-name", png_saved_under_the_tga_name},
    {"run-length-cut-inside-a-run", run_length_cut_inside_a_run},
    {"run-length-runs-and-raw-packets", run_length_runs_and_raw_packets},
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
    ArchiveUpdate archive;
    archive.stream = fmemopen(archive_bytes.data(), archive_bytes.size(), "r+");
    FUZZ_CHECK(archive.stream != nullptr);
    std::setvbuf(archive.stream, nullptr, _IONBF, 0);
    // An archive in memory has no file to copy, and none is made beside it.
    archive.original = OriginalCopy::left;
    const InjectResult result = inject_image_file(file, archive, loaded, record, buffers());
    const InjectOutcome outcome = result.outcome;
    std::fclose(archive.stream);

    FUZZ_CHECK(outcome != InjectOutcome::write_failed);
    FUZZ_CHECK(std::memcmp(archive_bytes.data(), before.data(), kRecordHeaderSize) == 0);
    // The record's bytes are written when, and only when, the file changes them.
    FUZZ_CHECK((archive_bytes != before) == (outcome == InjectOutcome::written));
    const bool taken = outcome == InjectOutcome::written || outcome == InjectOutcome::unchanged;
    // Every refusal has its cause, for its note, and a file taken has none.
    FUZZ_CHECK(result.refusal.has_value() == !taken);
    const OfferedFile offered =
        offered_file(record, data + kRecordHeaderSize, size - kRecordHeaderSize);
    const std::optional<std::vector<std::uint8_t>> block = offered.block();
    const bool in_buffer =
        !encoded_as(offered, TgaEncoding::uncompressed) ||
        offered.bytes_per_pixel * record.width * record.height <= kPixelBufferCapacity;
    if (offered.bytes_per_pixel != 0 && in_buffer) {
        FUZZ_CHECK(taken == block.has_value());
    }
    if (!taken) {
        return 0;
    }
    FUZZ_CHECK(offered.bytes_per_pixel >= kTgaMinPixelDepth / 8 && block);
    // What was written is what the file's pixels convert to.
    static auto* converted = new std::uint8_t[kMaxPixelDataSize];
    tga_pixels_to_record(block->data(), offered.bytes_per_pixel, tga_rows_top_first(offered.header),
                         loaded, record, converted);
    FUZZ_CHECK(std::memcmp(converted, archive_bytes.data() + kRecordHeaderSize, pixel_bytes) == 0);
    switch (record.layout) {
        case PixelLayout::rgb565:
            break;
        case PixelLayout::bgra:
            // A file of any other depth than 32 bits leaves the fourth bytes.
            if (offered.bytes_per_pixel != 4) {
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
