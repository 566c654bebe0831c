// SPDX-License-Identifier: MIT
// Arbitrary bytes as an archive: the scan, and the export of the records.
//
// Holds for any input: the scan ends; records come in order, never overlap
// and each passes the record test; no other candidate outside them does; and
// a record that lies wholly within the loaded bytes exports and imports back
// to exactly its bytes. (A record that runs past them would only round-trip
// the padding's zeros, up to the largest picture's 307,200 bytes for an
// input of five; leaving those out keeps each input's work in proportion to
// its size.)
#include <algorithm>
#include <cstring>
#include <memory>

#include "archive_format/archive_image.h"
#include "archive_format/tga_image.h"
#include "fuzz_check.h"

using namespace rs;

namespace {

// On the heap, so that the sanitizer notices a read past either end.
ArchiveImage& image() {
    static auto* loaded = new ArchiveImage();
    return *loaded;
}

// Every candidate from `from` up to `to` whose five header bytes are all
// loaded; the bound is worked out once, so that each candidate costs the
// record test alone.
void check_no_record_between(const ArchiveImage& loaded, std::int32_t from, std::int32_t to) {
    const std::int32_t last = std::min(to, loaded.loaded_size - (kRecordHeaderSize - 1));
    for (std::int32_t p = from; p < last; ++p) {
        FUZZ_CHECK(!is_record_header(loaded.data.data() + p));
    }
}

// The record size that a header claims.
std::size_t claimed_record_size(const std::uint8_t* header) {
    return static_cast<std::size_t>(kRecordHeaderSize + read_u16le(header + 1) *
                                                            read_u16le(header + 3) *
                                                            record_bytes_per_pixel(header[0]));
}

// header-at-the-end: a header begins five bytes before the end, so that all
// of its pixels lie past the loaded bytes.
bool header_at_the_end(const std::uint8_t* data, std::size_t size) {
    return size >= kRecordHeaderSize && is_record_header(data + size - kRecordHeaderSize);
}

// header-inside-pixels: the record at offset 0 holds a passing header in its
// pixel data, which the scan must never examine.
bool header_inside_pixels(const std::uint8_t* data, std::size_t size) {
    if (size < kRecordHeaderSize || !is_record_header(data)) {
        return false;
    }
    const std::size_t record_end = claimed_record_size(data);
    for (std::size_t p = kRecordHeaderSize; p < record_end && p + kRecordHeaderSize <= size; ++p) {
        if (is_record_header(data + p)) {
            return true;
        }
    }
    return false;
}

constexpr KeptInput kKeptInputs[] = {
    {"header-at-the-end", header_at_the_end},
    {"header-inside-pixels", header_inside_pixels},
};

}  // namespace

std::span<const KeptInput> kept_inputs() { return kKeptInputs; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ArchiveImage& loaded = image();
    std::memset(loaded.data.data(), 0, static_cast<std::size_t>(loaded.loaded_size));
    const std::size_t kept =
        size < static_cast<std::size_t>(kArchiveCapacity) ? size : kArchiveCapacity;
    if (kept != 0) {
        std::memcpy(loaded.data.data(), data, kept);
    }
    loaded.loaded_size = static_cast<std::int32_t>(kept);

    RecordScanner scanner(loaded);
    std::int32_t previous_end = 0;
    std::int32_t count = 0;
    while (const auto record = next_record(scanner)) {
        FUZZ_CHECK(record->offset >= previous_end);
        FUZZ_CHECK(record->offset + kRecordHeaderSize <= loaded.loaded_size);
        FUZZ_CHECK(record->image_number == count);
        FUZZ_CHECK(is_record_header(loaded.data.data() + record->offset));
        check_no_record_between(loaded, previous_end, record->offset);
        previous_end = record->offset + kRecordHeaderSize + pixel_data_size(*record);
        if (previous_end <= loaded.loaded_size) {
            FUZZ_CHECK(export_then_import_gives_back(loaded, *record));
        }
        ++count;
        FUZZ_CHECK(count <= loaded.loaded_size);
    }
    check_no_record_between(loaded, previous_end, loaded.loaded_size);
    FUZZ_CHECK(!next_record(scanner));
    return 0;
}
