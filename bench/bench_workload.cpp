// SPDX-License-Identifier: MIT
// bench_workload: writes a benchmark workload (see workload.h) and tells what
// the tools handle in it, or lists the workloads' names, one a line.
//
//   bench_workload NAME ARCHIVE
//   bench_workload names
//
// It prints the bytes loaded, the records that the scan finds, and the
// records and pixels whose files the tools write and take back (the last
// record of each name), as NAME=NUMBER fields.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive_format/archive_image.h"
#include "tools/whole_file.h"
#include "workload.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "names") == 0) {
        for (const char* name : rs::bench::kWorkloadNames) {
            std::printf("%s\n", name);
        }
        return 0;
    }
    if (argc != 3) {
        std::printf("usage: bench_workload NAME ARCHIVE\n       bench_workload names\n");
        return 2;
    }
    const std::vector<std::uint8_t> archive = rs::bench::make_workload(argv[1]);
    if (archive.empty()) {
        std::printf("bench_workload: no workload called %s\n", argv[1]);
        return 2;
    }
    if (!write_whole_file(argv[2], archive)) {
        std::printf("bench_workload: %s could not be written\n", argv[2]);
        return 2;
    }

    static rs::ArchiveImage image;
    image.loaded_size = static_cast<std::int32_t>(
        std::min(archive.size(), static_cast<std::size_t>(rs::kArchiveCapacity)));
    std::memcpy(image.data.data(), archive.data(), static_cast<std::size_t>(image.loaded_size));
    std::vector<long long> pixels;
    rs::RecordScanner scanner(image);
    while (const std::optional<rs::ImageRecord> record = rs::next_record(scanner)) {
        pixels.push_back(static_cast<long long>(record->width) * record->height);
    }
    const auto offered = std::min(pixels.size(), static_cast<std::size_t>(rs::kImageNameCycle));
    long long offered_pixels = 0;
    for (std::size_t i = pixels.size() - offered; i < pixels.size(); ++i) {
        offered_pixels += pixels[i];
    }
    std::printf("bytes=%d records=%zu named_records=%zu named_pixels=%lld\n", image.loaded_size,
                pixels.size(), offered, offered_pixels);
    return 0;
}
