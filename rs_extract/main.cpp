// rs_extract: lists every image record in QV7_rs.bin and writes each one to
// a numbered 32-bit TGA file in the working directory. The archive is only read.
#include <cstdio>

#include "archive_format/archive_image.h"
#include "rs_extract/extract.h"

int main() {
    static rs::ArchiveImage image;
    const rs::LoadOutcome loaded = rs::load_archive_image(image);
    if (loaded != rs::LoadOutcome::loaded) {
        std::fputs(rs::load_failure_message(loaded), stdout);
        return 1;
    }

    int unwritten = 0;
    rs::RecordScanner scanner(image);
    while (const std::optional<rs::ImageRecord> record = rs::next_record(scanner)) {
        const rs::ImageFileName name = rs::image_file_name(record->image_number);
        std::printf("0x%6X: %s  [%dx%d] (%d bit)\n", static_cast<unsigned>(record->offset),
                    name.data(), record->width, record->height, record->format);
        // A file that cannot be created (a read-only picture kept from an
        // earlier edit, say) is left alone in silence.
        if (rs::write_image_file(image, *record, name.data()) == rs::ExtractOutcome::write_failed) {
            std::printf("ERROR: %s could not be written\n", name.data());
            ++unwritten;
        }
    }

    if (unwritten != 0) {
        std::printf("\nERROR: %d image files could not be written\n", unwritten);
        return 1;
    }
    std::fputs("\nOK\n", stdout);
    return 0;
}
