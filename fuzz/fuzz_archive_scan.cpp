// Arbitrary bytes as an archive: the scan and the export of every record.
//
// Holds for any input: the scan ends; records come in order, never overlap
// and each passes the record test; no other candidate outside them does; and
// exporting a record and importing the result gives back its bytes.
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

void check_no_record_between(const ArchiveImage& loaded, std::int32_t from, std::int32_t to) {
    for (std::int32_t p = from; p < to && p + kRecordHeaderSize <= loaded.loaded_size; ++p) {
        FUZZ_CHECK(!is_record_header(loaded.data.data() + p));
    }
}

}  // namespace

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
        FUZZ_CHECK(export_then_import_gives_back(loaded, *record));
        previous_end = record->offset + kRecordHeaderSize + pixel_data_size(*record);
        ++count;
        FUZZ_CHECK(count <= loaded.loaded_size);
    }
    check_no_record_between(loaded, previous_end, loaded.loaded_size);
    FUZZ_CHECK(!next_record(scanner));
    return 0;
}
