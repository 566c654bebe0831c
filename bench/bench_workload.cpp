// bench_workload: writes the benchmark workloads and the task lists of the
// I/O floor.
//
//   bench_workload make NAME ARCHIVE     write workload NAME (see workload.h)
//   bench_workload list ARCHIVE EXTRACT_LIST INJECT_LIST
//
// A task list holds, per record that the tool handles, five little-endian
// 32-bit numbers: offset, width, height, bytes per pixel, image number. The
// extract list names every record; the inject list only those rs_inject
// takes a file back into (the last record of each name).
#include <cstdio>
#include <string>
#include <vector>

#include "archive_format/archive_image.h"
#include "rs_inject/inject.h"
#include "tools/whole_file.h"
#include "workload.h"

namespace {

void append_u32le(std::vector<std::uint8_t>& list, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        list.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void append_task(std::vector<std::uint8_t>& list, const rs::ImageRecord& record) {
    append_u32le(list, record.offset);
    append_u32le(list, record.width);
    append_u32le(list, record.height);
    append_u32le(list, record.bytes_per_pixel);
    append_u32le(list, record.image_number);
}

int list(const char* archive, const char* extract_list, const char* inject_list) {
    static rs::ArchiveImage image;
    if (rs::load_archive_image(image, archive) != rs::LoadOutcome::loaded) {
        std::printf("bench_workload: %s cannot be read\n", archive);
        return 2;
    }
    std::vector<std::uint8_t> all;
    rs::RecordScanner scanner(image);
    while (const auto record = rs::next_record(scanner)) {
        append_task(all, *record);
    }
    static rs::RecordsToInject to_inject;
    rs::find_records_to_inject(image, to_inject);
    std::vector<std::uint8_t> last_of_name;
    for (std::int32_t n = to_inject.first_number(); n < to_inject.count; ++n) {
        append_task(last_of_name, to_inject.record(n));
    }
    return write_whole_file(extract_list, all) && write_whole_file(inject_list, last_of_name) ? 0
                                                                                              : 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 4) {
        const std::vector<std::uint8_t> archive = rs::bench::make_workload(argv[2]);
        if (archive.empty()) {
            std::printf("bench_workload: no workload called %s\n", argv[2]);
            return 2;
        }
        return write_whole_file(argv[3], archive) ? 0 : 2;
    }
    if (command == "list" && argc == 5) {
        return list(argv[2], argv[3], argv[4]);
    }
    std::printf(
        "usage: bench_workload make NAME ARCHIVE\n"
        "       bench_workload list ARCHIVE EXTRACT_LIST INJECT_LIST\n");
    return 2;
}
