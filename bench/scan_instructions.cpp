// scan_instructions: one scan of an archive, either by the library's
// RecordScanner or by a plain loop that applies the record test at every
// byte in the plainest way. Run under callgrind with
// --toggle-collect=scan_with_library (or scan_with_plain_loop) to count the
// instructions of the scan alone.
//
//   scan_instructions library|plain ARCHIVE
#include <cstdio>
#include <cstring>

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

// Format byte, then width, then height, each tested in turn, one byte on
// after a refused candidate and past the pixels after a record.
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
    if (argc != 3 || rs::load_archive_image(image, argv[2]) != rs::LoadOutcome::loaded) {
        std::printf("usage: scan_instructions library|plain ARCHIVE\n");
        return 2;
    }
    const long found = std::strcmp(argv[1], "plain") == 0 ? scan_with_plain_loop(&image)
                                                          : scan_with_library(&image);
    std::printf("%ld records in %d bytes\n", found, image.loaded_size);
    return 0;
}
