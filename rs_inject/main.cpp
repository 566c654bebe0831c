// rs_inject: writes every numbered TGA file that is present back into its
// record of QV7_rs.bin, in place, after checking it against the record.
#include <cstdio>

#include "archive_format/archive_image.h"
#include "rs_inject/inject.h"

int main() {
    static rs::ArchiveImage image;
    static rs::InjectBuffers buffers;
    const rs::LoadOutcome loaded = rs::load_archive_image(image);
    if (loaded != rs::LoadOutcome::loaded) {
        std::fputs(rs::load_failure_message(loaded), stdout);
        return 1;
    }
    std::FILE* archive = rs::open_archive_for_update();
    if (archive == nullptr) {
        std::fputs("ERROR: QV7_rs.bin cannot be opened for writing\n", stdout);
        return 1;
    }

    static rs::RecordsToInject records;
    rs::find_records_to_inject(image, records);
    int successes = 0;
    int failures = 0;
    bool archive_write_failed = false;
    for (std::int32_t n = records.first_number(); n < records.count; ++n) {
        const rs::ImageRecord& record = records.record(n);
        const rs::ImageFileName name = rs::image_file_name(n);
        std::FILE* file = std::fopen(name.data(), "rb");
        if (file == nullptr) {
            continue;
        }
        std::printf("loading %s ...", name.data());
        std::fflush(stdout);
        const rs::InjectOutcome outcome =
            rs::inject_image_file(file, archive, image, record, buffers);
        std::fclose(file);
        std::fputs(rs::inject_outcome_text(outcome), stdout);
        if (outcome == rs::InjectOutcome::written) {
            ++successes;
        } else {
            ++failures;
        }
        archive_write_failed = archive_write_failed || outcome == rs::InjectOutcome::write_failed;
    }
    if (std::fclose(archive) != 0) {
        std::fputs("ERROR: QV7_rs.bin could not be written\n", stdout);
        archive_write_failed = true;
    }

    if (failures == 0) {
        std::fputs("\nAll OK\n", stdout);
    } else {
        std::printf("\n%3d images: successful\n%3d images: failed\n", successes, failures);
    }
    return archive_write_failed ? 1 : 0;
}
