// SPDX-License-Identifier: MIT
// The scan of the two noise workloads and of back-to-back records, the
// pixel conversions, and the judgement of a whole image file, uncompressed
// and run-length encoded, in bytes per second of archive or of pixel data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "archive_format/archive_image.h"
#include "archive_format/take_back.h"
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

// How a picture's file stores its pixels.
enum class Packing {
    uncompressed,
    // Stretches of 16 equal pixels (one run packet) and of 16 different ones
    // (one raw packet) in turn, as in a drawn picture.
    runs_and_raw,
    // A packet for every pixel, the longest form a block can take.
    one_pixel_packets,
};

// A file of the record's size whose pixels repeat in stretches of 16.
std::vector<std::uint8_t> picture_file(const rs::ImageRecord& record, int depth, Packing packing) {
    const auto pixel_size = static_cast<std::size_t>(depth / 8);
    const int pixel_count = record.width * record.height;
    constexpr int kStretch = 16;
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < pixel_count; ++i) {
        // Every other stretch one colour throughout; the others change at each pixel.
        const int value = (i / kStretch) % 2 == 0 ? i / kStretch : i;
        for (std::size_t b = 0; b < pixel_size; ++b) {
            pixels.push_back(static_cast<std::uint8_t>(value >> (4 * b)));
        }
    }
    const rs::TgaHeader header = rs::make_tga_header(record.width, record.height);
    std::vector<std::uint8_t> file(header.bytes.begin(), header.bytes.end());
    file[16] = static_cast<std::uint8_t>(depth);
    const auto pixel = [&](int i) {
        return pixels.begin() +
               static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * pixel_size);
    };
    switch (packing) {
        case Packing::uncompressed:
            file.insert(file.end(), pixels.begin(), pixels.end());
            return file;
        case Packing::runs_and_raw:
            file[2] = 10;
            for (int i = 0; i < pixel_count; i += kStretch) {
                const int count = std::min(kStretch, pixel_count - i);
                if ((i / kStretch) % 2 == 0) {
                    file.push_back(static_cast<std::uint8_t>(0x80 | (count - 1)));
                    file.insert(file.end(), pixel(i), pixel(i + 1));
                } else {
                    file.push_back(static_cast<std::uint8_t>(count - 1));
                    file.insert(file.end(), pixel(i), pixel(i + count));
                }
            }
            return file;
        case Packing::one_pixel_packets:
            file[2] = 10;
            for (int i = 0; i < pixel_count; ++i) {
                file.push_back(0x00);
                file.insert(file.end(), pixel(i), pixel(i + 1));
            }
            return file;
    }
    return file;
}

// The whole judgement of a file for the largest 4-byte record: the checks,
// the decoding where the file is run-length encoded, the conversion and the
// comparison with the archive.
void TakeBackFile(benchmark::State& state, Packing packing) {
    rs::ImageRecord record;
    const auto image = one_large_record(4, record);
    const std::vector<std::uint8_t> file =
        picture_file(record, static_cast<int>(state.range(0)), packing);
    auto buffers = std::make_unique<rs::TakeBackBuffers>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            rs::judge_take_back(file.data(), file.size(), *image, record, *buffers));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * rs::pixel_data_size(record));
    state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK_CAPTURE(TakeBackFile, uncompressed, Packing::uncompressed)
    ->ArgName("depth")
    ->Arg(32)
    ->Arg(24);
BENCHMARK_CAPTURE(TakeBackFile, runs_and_raw, Packing::runs_and_raw)
    ->ArgName("depth")
    ->Arg(32)
    ->Arg(24);
BENCHMARK_CAPTURE(TakeBackFile, one_pixel_packets, Packing::one_pixel_packets)
    ->ArgName("depth")
    ->Arg(32)
    ->Arg(24);

}  // namespace

BENCHMARK_MAIN();
