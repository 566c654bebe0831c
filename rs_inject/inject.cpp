#include "rs_inject/inject.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "rs_inject/archive_update.h"
#include "tool_run/platform.h"

namespace rs {

void print_loading(const ImageFileName& name) {
    static constexpr std::string_view kBefore = "loading ";
    static constexpr std::string_view kAfter = " ...";
    std::array<char, kBefore.size() + kImageNameTemplate.size() + kAfter.size()> text;
    char* end = std::copy(kBefore.begin(), kBefore.end(), text.begin());
    end = std::copy(name.begin(), name.begin() + kImageNameTemplate.size(), end);
    std::copy(kAfter.begin(), kAfter.end(), end);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

const char* inject_outcome_text(InjectOutcome outcome) {
    switch (outcome) {
        case InjectOutcome::written:
        case InjectOutcome::unchanged:
            return "successful\n";
        case InjectOutcome::not_readable:
        case InjectOutcome::short_header:
            return "error 1\n";
        case InjectOutcome::bad_form:
            return "error 2\n";
        case InjectOutcome::bad_geometry:
            return "error 3\n";
        case InjectOutcome::short_pixel_block:
            return "error 4\n";
        case InjectOutcome::write_failed:
            return "error 5\n";
    }
    return "";
}

void count_outcome(InjectOutcome outcome, std::int32_t image_number, InjectCounts& counts) {
    switch (outcome) {
        case InjectOutcome::written:
            if (counts.changed < kNamedChanges) {
                counts.changed_numbers[static_cast<std::size_t>(counts.changed)] = image_number;
            }
            ++counts.changed;
            return;
        case InjectOutcome::unchanged:
            ++counts.unchanged;
            return;
        case InjectOutcome::write_failed:
            counts.write_failed = true;
            ++counts.failed;
            return;
        case InjectOutcome::not_readable:
        case InjectOutcome::short_header:
        case InjectOutcome::bad_form:
        case InjectOutcome::bad_geometry:
        case InjectOutcome::short_pixel_block:
            ++counts.failed;
            return;
    }
}

void print_closing_note(std::int32_t records, const InjectCounts& counts) {
    if (records == 0) {
        std::fputs(no_picture_note(), stdout);
    } else if (counts.successes() == 0 && counts.failed == 0) {
        std::fputs(
            "NOTE: no image file was found: rs_inject takes back the files that rs_extract "
            "wrote, in this folder\n",
            stdout);
    } else if (counts.changed != 0) {
        std::printf("NOTE: pictures that changed %s: %d of %d taken back: ", kArchiveFileName,
                    counts.changed, counts.successes());
        const int named = std::min(counts.changed, kNamedChanges);
        for (int i = 0; i < named; ++i) {
            const ImageFileName name =
                image_file_name(counts.changed_numbers[static_cast<std::size_t>(i)]);
            std::printf("%s%s", i == 0 ? "" : ", ", name.data());
        }
        if (counts.changed > named) {
            std::printf(" and %d more", counts.changed - named);
        }
        std::fputs("\n", stdout);
    } else if (counts.successes() != 0) {
        std::printf(
            "NOTE: pictures that changed %s: 0 of %d taken back: every file matches the archive "
            "already (an edit saved elsewhere or under another name is not read)\n",
            kArchiveFileName, counts.successes());
    }
}

ImageFile open_image_file(const char* name) {
    const ReadableFile file = open_file_to_read(name);
    // Only the system's word that there is no such entry makes it absent.
    const bool present = file.outcome == OpenOutcome::opened ||
                         file.outcome == OpenOutcome::not_regular || entry_exists(name);
    return {file, present};
}

InjectOutcome inject_image_file(const ReadableFile& image_file, ArchiveUpdate& archive,
                                const ArchiveImage& image, const ImageRecord& record,
                                InjectBuffers& buffers) {
    // One read of the whole file, or of as much as is ever looked at.
    const auto wanted =
        static_cast<std::size_t>(std::clamp<std::int64_t>(image_file.size, 0, kImageFileReadSize));
    const std::size_t delivered = read_file(image_file, buffers.image_file.data(), wanted);
    switch (
        judge_take_back(buffers.image_file.data(), delivered, image, record, buffers.take_back)) {
        case TakeBack::short_header:
            return InjectOutcome::short_header;
        case TakeBack::bad_form:
            return InjectOutcome::bad_form;
        case TakeBack::bad_geometry:
            return InjectOutcome::bad_geometry;
        case TakeBack::short_pixel_block:
            return InjectOutcome::short_pixel_block;
        case TakeBack::unchanged:
            // An unchanged file costs no write, and leaves the archive's time as it was.
            return InjectOutcome::unchanged;
        case TakeBack::changes:
            break;
    }
    return write_record_pixels(archive, record, buffers.take_back.record_pixels.data())
               ? InjectOutcome::written
               : InjectOutcome::write_failed;
}

InjectOutcome inject_found_file(const ImageFile& file, ArchiveUpdate& archive,
                                const ArchiveImage& image, const ImageRecord& record,
                                InjectBuffers& buffers) {
    return file.file.outcome == OpenOutcome::opened
               ? inject_image_file(file.file, archive, image, record, buffers)
               : InjectOutcome::not_readable;
}

}  // namespace rs
