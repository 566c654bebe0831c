// SPDX-License-Identifier: MIT
#include "workload.h"

#include <algorithm>
#include <random>

#include "archive_format/archive_image.h"

namespace rs::bench {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every format byte that the record test takes, which the noise and the mix
// draw from.
const std::vector<std::uint8_t>& format_bytes() {
    static const std::vector<std::uint8_t> formats = [] {
        std::vector<std::uint8_t> all;
        for (int byte = 0; byte <= 0xFF; ++byte) {
            if (record_bytes_per_pixel(static_cast<std::uint8_t>(byte)) != 0) {
                all.push_back(static_cast<std::uint8_t>(byte));
            }
        }
        return all;
    }();
    return formats;
}

// The format byte of the records of each layout in the packed and tiny
// workloads, named, so that a new format byte changes none of them.
std::uint8_t format_of(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::rgb565:
            return kFormatTwoBytePixels;
        case PixelLayout::bgra:
            return kFormatFourBytePixelsLast;
    }
    return 0;
}

std::uint8_t any_format(std::mt19937& random) {
    return format_bytes()[random() % format_bytes().size()];
}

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

// Random bytes of which about a third are format bytes and the given share
// (in tenths) is 0; then every candidate that passes is broken by raising its
// height past the largest, until none passes.
Bytes noise(std::mt19937& random, unsigned zero_tenths) {
    Bytes archive(kArchiveCapacity);
    for (auto& byte : archive) {
        if (zero_tenths != 0 && random() % 10 < zero_tenths) {
            byte = 0;
        } else {
            byte = random() % 3 == 0 ? any_format(random) : static_cast<std::uint8_t>(random());
        }
    }
    // A high byte above that of the largest height puts the height past it.
    constexpr unsigned kLeastHighByteTooHigh = (kMaxImageHeight >> 8) + 1;
    static_assert(kLeastHighByteTooHigh <= 0xFF,
                  "a height's high byte can put it past the largest");
    for (bool clean = false; !clean;) {
        clean = true;
        for (std::size_t p = 0; p + static_cast<std::size_t>(kRecordHeaderSize) <= archive.size();
             ++p) {
            if (is_record_header(&archive[p])) {
                archive[p + 4] = static_cast<std::uint8_t>(
                    kLeastHighByteTooHigh + random() % (0x100 - kLeastHighByteTooHigh));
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
        append_record(archive, format_of(PixelLayout::rgb565), 1, 1, random);
    }
    return archive;
}

// Records of up to half the largest width and height, both layouts, with text between them
// that holds no format byte.
Bytes mix(std::mt19937& random) {
    Bytes archive;
    const char filler[] = "resource data, not a picture; ";
    for (int i = 0; i < 400; ++i) {
        const std::size_t gap = random() % 200;
        for (std::size_t j = 0; j < gap; ++j) {
            archive.push_back(static_cast<std::uint8_t>(filler[j % (sizeof filler - 1)]));
        }
        const std::uint8_t format = any_format(random);
        append_record(archive, format, 1 + static_cast<int>(random() % (kMaxImageWidth / 2)),
                      1 + static_cast<int>(random() % (kMaxImageHeight / 2)), random);
    }
    return archive;
}

}  // namespace

std::vector<std::uint8_t> make_workload(const std::string& name) {
    std::mt19937 random(20261222);
    if (name == "noise") {
        return noise(random, 0);
    }
    if (name == "zeros") {
        return noise(random, 1);
    }
    if (name == "packed16") {
        return packed(format_of(PixelLayout::rgb565), random);
    }
    if (name == "packed32") {
        return packed(format_of(PixelLayout::bgra), random);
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
