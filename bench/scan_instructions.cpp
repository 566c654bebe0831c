// SPDX-License-Identifier: MIT
// scan_instructions: scans an archive by the library's RecordScanner and by
// a plain loop that applies the record test at every byte in the plainest
// way, and checks that both find as many records. Run under callgrind with
// --toggle-collect=scan_with_library (or scan_with_plain_loop) to count the
// instructions of one scan alone.
//
//   scan_instructions ARCHIVE
#include <cstdio>

#include "archive_format/archive_image.h"

extern "C" {

__attribute__((noinline)) long scan_with_library(const rs::ArchiveImage* image) {
    rs::RecordScanner scanner(*image);
    long found = 0;
    while (rs::next_record(scanner)) {
        ++found;
    }
    return found;
}

// The yardstick: the record test as a person would first write it, inline,
// format byte, then width, then height, each tested in turn, one byte on
// after a refused candidate and past the pixels after a record. It states
// the rule again on purpose: a call of the library's is_record_header and
// record_bytes_per_pixel at every byte costs about 24 instructions a byte
// where this loop costs 14 (noise), and 55 a record where it costs 26
// (tiny), which would measure the calls rather than the plain scan. main
// refuses an archive on which the two scans find different records, and the
// tests run it on the sample and every workload (scan_agreement.cmake), so
// the yardstick cannot drift from the library's rule unseen.
__attribute__((noinline)) long scan_with_plain_loop(const rs::ArchiveImage* image) {
    const std::uint8_t* d = image->data.data();
    const std::int32_t size = image->loaded_size;
    long found = 0;
    for (std::int32_t p = 0; p + rs::kRecordHeaderSize <= size;) {
        const int format = d[p];
        const int width = d[p + 1] + 256 * d[p + 2];
        const int height = d[p + 3] + 256 * d[p + 4];
        const int bytes_per_pixel = format == rs::kFormatTwoBytePixels
                                        ? 2
                                        : (format >= rs::kFormatFourBytePixelsFirst &&
                                                   format <= rs::kFormatFourBytePixelsLast
                                               ? 4
                                               : 0);
        if (bytes_per_pixel == 0 || width < 1 || width > rs::kMaxImageWidth || height < 1 ||
            height > rs::kMaxImageHeight) {
            ++p;
            continue;
        }
        ++found;
        p += rs::kRecordHeaderSize + width * height * bytes_per_pixel;
    }
    return found;
}
}

int main(int argc, char** argv) {
    static rs::ArchiveImage image;
    if (argc != 2 || rs::load_archive_image(image, argv[1]) != rs::LoadOutcome::loaded) {
        std::printf("usage: scan_instructions ARCHIVE\n");
        return 2;
    }
    const long by_library = scan_with_library(&image);
    const long by_plain_loop = scan_with_plain_loop(&image);
    if (by_library != by_plain_loop) {
        std::printf("the plain loop finds %ld records and the library %ld: their rules differ\n",
                    by_plain_loop, by_library);
        return 1;
    }
    std::printf("%ld records in %d bytes\n", by_library, image.loaded_size);
    return 0;
}
