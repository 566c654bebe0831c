// SPDX-License-Identifier: MIT
#include "archive_format/take_back.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "test_support.h"

namespace rs {

// Outcomes by name in the failure messages.
void PrintTo(TakeBack outcome, std::ostream* os) {
    switch (outcome) {
        case TakeBack::changes:
            *os << "changes";
            return;
        case TakeBack::unchanged:
            *os << "unchanged";
            return;
        case TakeBack::short_header:
            *os << "short_header";
            return;
        case TakeBack::bad_form:
            *os << "bad_form";
            return;
        case TakeBack::bad_geometry:
            *os << "bad_geometry";
            return;
        case TakeBack::short_pixel_block:
            *os << "short_pixel_block";
            return;
    }
}

}  // namespace rs

namespace rs::test {
namespace {

// Pixel n of a file, as blue, green, red and a fourth byte, each channel
// its own.
Bytes pixel(int n) {
    const auto b = static_cast<std::uint8_t>(n);
    return {static_cast<std::uint8_t>(0x10 + b), static_cast<std::uint8_t>(0x50 + b),
            static_cast<std::uint8_t>(0x90 + b), static_cast<std::uint8_t>(0xD0 + b)};
}

Bytes bgr(const Bytes& bgra) { return Bytes(bgra.begin(), bgra.begin() + 3); }

Bytes rgb565(const Bytes& bgra) {
    Bytes stored(2);
    write_u16le(stored.data(), bgr_to_rgb565(bgra[0], bgra[1], bgra[2]));
    return stored;
}

// A run packet of `count` copies of `value`, and a raw packet of `pixels`.
Bytes run(int count, const Bytes& value) {
    return Bytes{static_cast<std::uint8_t>(0x80 | (count - 1))} + value;
}
Bytes raw(int count, const Bytes& pixels) {
    return Bytes{static_cast<std::uint8_t>(count - 1)} + pixels;
}

// A file whose header has the given image type, an image ID of `id_length`
// bytes, and `block` behind them.
Bytes file_of(std::uint8_t image_type, int depth, const Bytes& block, std::uint8_t descriptor = 0,
              std::uint8_t id_length = 0) {
    Bytes file = tga_file(3, 2, depth, {}, descriptor);
    file[0] = id_length;
    file[2] = image_type;
    return file + distinct_bytes(id_length, 0x1D) + block;
}
Bytes run_length(int depth, const Bytes& packets, std::uint8_t descriptor = 0,
                 std::uint8_t id_length = 0) {
    return file_of(10, depth, packets, descriptor, id_length);
}

Bytes with(Bytes bytes, std::size_t index, std::uint8_t value) {
    bytes[index] = value;
    return bytes;
}

Bytes first(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

struct Archive {
    std::unique_ptr<ArchiveImage> image;
    ImageRecord record;
    Bytes pixels;  // the record's pixel data as loaded
};

// One 3 x 2 record at offset 0.
Archive archive_of(std::uint8_t format, std::uint8_t seed) {
    const Bytes bytes = record_bytes(format, 3, 2, seed);
    Archive archive{image_of(bytes), {}, Bytes(bytes.begin() + kRecordHeaderSize, bytes.end())};
    RecordScanner scanner(*archive.image);
    archive.record = *next_record(scanner);
    return archive;
}

// The record's 32-bit file as rs_extract writes it, every fourth byte then
// set to `fourth`.
Bytes exported(const Archive& archive, std::uint8_t fourth) {
    Bytes block(static_cast<std::size_t>(4 * archive.record.width * archive.record.height));
    record_pixels_to_tga(*archive.image, archive.record, block.data());
    for (std::size_t at = 3; at < block.size(); at += 4) {
        block[at] = fourth;
    }
    return tga_file(archive.record.width, archive.record.height, 32, block);
}

// The fourth byte that pixel i (in storage order) of the record holds, behind
// the file's blue, green and red.
Bytes kept(const Bytes& record_pixels, std::size_t i, const Bytes& file_pixel) {
    return bgr(file_pixel) + Bytes{record_pixels[4 * i + 3]};
}

TEST(TakeBack, RunLengthFilesAndImageIdsAreJudgedByTheirDecodedPixels) {
    const Archive four = archive_of(32, 5);
    const Archive two = archive_of(16, 6);
    const Bytes a = pixel(0), b = pixel(1), c = pixel(2), d = pixel(3), e = pixel(4);
    // The record's own pixels as a 32-bit file holds them, bottom row first.
    const Bytes held = Bytes(four.pixels.begin() + 12, four.pixels.end()) +
                       Bytes(four.pixels.begin(), four.pixels.begin() + 12);
    const Bytes held_packets =
        raw(1, Bytes(held.begin(), held.begin() + 4)) + raw(5, Bytes(held.begin() + 4, held.end()));

    struct Case {
        const char* what;
        const Archive& archive;
        Bytes file;
        TakeBack outcome;
        Bytes record_pixels;  // in storage order, top row first; for a file taken back
    };
    const Case cases[] = {
        // Bottom row a a a, top row a b c: the run goes on into the next row.
        {"a run across rows, then raw pixels", four, run_length(32, run(4, a) + raw(2, b + c)),
         TakeBack::changes, a + b + c + a + a + a},
        {"a run past the last pixel", four, run_length(32, run(3, a) + run(128, d)),
         TakeBack::changes, d + d + d + a + a + a},
        {"a raw packet past the last pixel, its rest missing", four,
         run_length(32, run(2, a) + Bytes{0x7F} + b + c + d + e), TakeBack::changes,
         c + d + e + a + a + b},
        {"top row first", four, run_length(32, run(4, a) + raw(2, b + c), 0x20), TakeBack::changes,
         a + a + a + a + b + c},
        {"24 bits: the record keeps its fourth bytes", four,
         run_length(24, run(2, bgr(a)) + raw(4, bgr(b) + bgr(c) + bgr(d) + bgr(e))),
         TakeBack::changes,
         kept(four.pixels, 0, c) + kept(four.pixels, 1, d) + kept(four.pixels, 2, e) +
             kept(four.pixels, 3, a) + kept(four.pixels, 4, a) + kept(four.pixels, 5, b)},
        {"32 bits into 2-byte pixels", two, run_length(32, run(4, a) + raw(2, b + c)),
         TakeBack::changes, rgb565(a) + rgb565(b) + rgb565(c) + rgb565(a) + rgb565(a) + rgb565(a)},
        {"the bytes the record holds", four, run_length(32, held_packets), TakeBack::unchanged,
         four.pixels},
        {"an image ID of 1 byte, uncompressed", four, file_of(2, 32, a + b + c + d + e + a, 0, 1),
         TakeBack::changes, d + e + a + a + b + c},
        {"an image ID of 255 bytes, run-length encoded", four,
         run_length(32, run(4, a) + raw(2, b + c), 0, 255), TakeBack::changes,
         a + b + c + a + a + a},

        // A 2-byte record's file as exported, its fourth bytes 0xFF, or 0
        // as they were once exported: the record's own bytes either way.
        {"a 2-byte record's export", two, exported(two, 0xFF), TakeBack::unchanged, two.pixels},
        {"a 2-byte record's export with fourth bytes 0", two, exported(two, 0x00),
         TakeBack::unchanged, two.pixels},

        {"cut inside a raw packet",
         four,
         run_length(32, run(2, a) + raw(4, b + c + d)),
         TakeBack::short_pixel_block,
         {}},
        {"cut inside a run's pixel",
         four,
         run_length(32, run(2, a) + Bytes{0x83} + Bytes(b.begin(), b.begin() + 2)),
         TakeBack::short_pixel_block,
         {}},
        {"cut between packets", four, run_length(32, run(3, a)), TakeBack::short_pixel_block, {}},
        {"no packet", four, run_length(32, {}), TakeBack::short_pixel_block, {}},
        {"cut inside the image ID",
         four,
         first(run_length(32, run(6, a), 0, 255), 100),
         TakeBack::short_pixel_block,
         {}},
        {"run-length at 16 bits",
         four,
         run_length(16, run(6, Bytes{0x12, 0x34})),
         TakeBack::bad_geometry,
         {}},
        {"run-length at 31 bits", four, run_length(31, run(6, bgr(a))), TakeBack::bad_geometry, {}},
        {"run-length of another width",
         four,
         with(run_length(32, run(6, a)), 12, 4),
         TakeBack::bad_geometry,
         {}},
        {"colour-map type 1", four, with(run_length(32, run(6, a)), 1, 1), TakeBack::bad_form, {}},
        {"a colour-map entry size",
         four,
         with(run_length(32, run(6, a)), 7, 32),
         TakeBack::bad_form,
         {}},
        {"image type 9 (colour-mapped, run-length)",
         four,
         file_of(9, 32, run(6, a)),
         TakeBack::bad_form,
         {}},
        {"image type 11 (greyscale, run-length)",
         four,
         file_of(11, 32, run(6, a)),
         TakeBack::bad_form,
         {}},
    };
    auto buffers = std::make_unique<TakeBackBuffers>();
    for (const Case& one : cases) {
        // Exactly the file's bytes, so that the sanitizers see a read past them.
        const auto file = std::make_unique<std::uint8_t[]>(one.file.size());
        std::copy(one.file.begin(), one.file.end(), file.get());
        const TakeBack outcome = judge_take_back(file.get(), one.file.size(), *one.archive.image,
                                                 one.archive.record, *buffers);
        EXPECT_EQ(outcome, one.outcome) << one.what;
        if (outcome == TakeBack::changes || outcome == TakeBack::unchanged) {
            EXPECT_EQ(first(Bytes(buffers->record_pixels.begin(), buffers->record_pixels.end()),
                            one.record_pixels.size()),
                      one.record_pixels)
                << one.what;
        }
    }
}

}  // namespace
}  // namespace rs::test
