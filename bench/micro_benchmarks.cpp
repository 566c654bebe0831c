// The scan of the two noise workloads and of back-to-back records, and the
// pixel conversions, in bytes per second of archive or of pixel data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "archive_format/archive_image.h"
#include "archive_format/tga_image.h"
#include "workload.h"

namespace {

std::unique_ptr<rs::ArchiveImage> loaded(const std::vector<std::uint8_t>& bytes) {
    auto image = std::make_unique<rs::ArchiveImage>();
    std::memcpy(image->data.data(), bytes.data(), bytes.size());
    image->loaded_size = static_cast<std::int32_t>(bytes.size());
    return image;
}

void Scan(benchmark::State& state, const char* workload) {
    const auto image = loaded(rs::bench::make_workload(workload));
    for (auto _ : state) {
        rs::RecordScanner scanner(*image);
        while (rs::next_record(scanner)) {
        }
        benchmark::DoNotOptimize(scanner.next_image_number);
    }
    state.SetBytesProcessed(state.iterations() * image->loaded_size);
}
BENCHMARK_CAPTURE(Scan, noise, "noise");
BENCHMARK_CAPTURE(Scan, zeros, "zeros");
BENCHMARK_CAPTURE(Scan, tiny, "tiny");

// One record of the largest size and the given layout, with random pixels.
std::unique_ptr<rs::ArchiveImage> one_large_record(int bytes_per_pixel, rs::ImageRecord& record) {
    const std::vector<std::uint8_t> archive =
        rs::bench::make_workload(bytes_per_pixel == 2 ? "packed16" : "packed32");
    auto image = loaded(archive);
    rs::RecordScanner scanner(*image);
    record = *rs::next_record(scanner);
    return image;
}

void ExportRecord(benchmark::State& state) {
    rs::ImageRecord record;
    const auto image = one_large_record(static_cast<int>(state.range(0)), record);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(4 * record.width * record.height));
    for (auto _ : state) {
        rs::record_pixels_to_tga(*image, record, block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * rs::pixel_data_size(record));
}
BENCHMARK(ExportRecord)->ArgName("record_bytes_per_pixel")->Arg(2)->Arg(4);

void ImportRecord(benchmark::State& state) {
    rs::ImageRecord record;
    const auto image = one_large_record(static_cast<int>(state.range(1)), record);
    const int file_bytes_per_pixel = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> block(
        static_cast<std::size_t>(file_bytes_per_pixel * record.width * record.height), 0x5A);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rs::pixel_data_size(record)));
    for (auto _ : state) {
        rs::tga_pixels_to_record(block.data(), file_bytes_per_pixel, false, *image, record,
                                 out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * rs::pixel_data_size(record));
}
BENCHMARK(ImportRecord)
    ->ArgNames({"file_bytes_per_pixel", "record_bytes_per_pixel"})
    ->ArgsProduct({{4, 3}, {4, 2}});

}  // namespace

BENCHMARK_MAIN();
