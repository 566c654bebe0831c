#include "workload.h"

#include <algorithm>
#include <random>

#include "archive_format/archive_image.h"

namespace rs::bench {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kFormatBytes[] = {16, 24, 25, 26, 27, 28, 29, 30, 31, 32};

void append_record(Bytes& archive, std::uint8_t format, int width, int height,
                   std::mt19937& random) {
    archive.push_back(format);
    archive.resize(archive.size() + 4);
    write_u16le(&archive[archive.size() - 4], static_cast<std::uint16_t>(width));
    write_u16le(&archive[archive.size() - 2], static_cast<std::uint16_t>(height));
    const auto size = static_cast<std::size_t>(width * height * record_bytes_per_pixel(format));
    for (std::size_t i = 0; i < size; ++i) {
        archive.push_back(static_cast<std::uint8_t>(random()));
    }
}

// Random bytes of which about a third are format bytes; then every
// candidate that passes is broken by raising its height past 240, until none
// passes.
Bytes noise(std::mt19937& random) {
    Bytes archive(kArchiveCapacity);
    for (auto& byte : archive) {
        byte = random() % 3 == 0 ? kFormatBytes[random() % std::size(kFormatBytes)]
                                 : static_cast<std::uint8_t>(random());
    }
    for (bool clean = false; !clean;) {
        clean = true;
        for (std::size_t p = 0; p + 4 < archive.size(); ++p) {
            if (is_record_header(&archive[p])) {
                archive[p + 4] = static_cast<std::uint8_t>(1 + random() % 255);
                clean = false;
            }
        }
    }
    return archive;
}

Bytes packed(std::uint8_t format, std::mt19937& random) {
    Bytes archive;
    const auto record_size = static_cast<std::size_t>(
        kRecordHeaderSize + kMaxImageWidth * kMaxImageHeight * record_bytes_per_pixel(format));
    while (archive.size() + record_size <= static_cast<std::size_t>(kArchiveCapacity)) {
        append_record(archive, format, kMaxImageWidth, kMaxImageHeight, random);
    }
    archive.resize(kArchiveCapacity, 0xEE);
    return archive;
}

Bytes tiny(std::mt19937& random) {
    Bytes archive;
    for (int i = 0; i < 10'000; ++i) {
        append_record(archive, 16, 1, 1, random);
    }
    return archive;
}

// Records of 1 to 160 x 1 to 120 pixels, both layouts, with text between them
// that holds no format byte.
Bytes mix(std::mt19937& random) {
    Bytes archive;
    const char filler[] = "resource data, not a picture; ";
    for (int i = 0; i < 400; ++i) {
        const std::size_t gap = random() % 200;
        for (std::size_t j = 0; j < gap; ++j) {
            archive.push_back(static_cast<std::uint8_t>(filler[j % (sizeof filler - 1)]));
        }
        const std::uint8_t format = kFormatBytes[random() % std::size(kFormatBytes)];
        append_record(archive, format, 1 + static_cast<int>(random() % 160),
                      1 + static_cast<int>(random() % 120), random);
    }
    return archive;
}

}  // namespace

std::vector<std::uint8_t> make_workload(const std::string& name) {
    std::mt19937 random(20261222);
    if (name == "noise") {
        return noise(random);
    }
    if (name == "packed16") {
        return packed(16, random);
    }
    if (name == "packed32") {
        return packed(32, random);
    }
    if (name == "tiny") {
        return tiny(random);
    }
    if (name == "mix") {
        return mix(random);
    }
    return {};
}

}  // namespace rs::bench
