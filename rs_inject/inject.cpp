// SPDX-License-Identifier: MIT
#include "rs_inject/inject.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "rs_inject/archive_update.h"
#include "rs_inject/messages.h"
#include "tool_run/messages.h"
#include "tool_run/platform.h"
#include "tool_run/tool_run.h"

namespace rs {

void print_loading(const ImageFileName& name) {
    static constexpr std::string_view kLine = kLoading;
    static constexpr std::string_view kBefore = kLine.substr(0, kLine.find("%s"));
    static constexpr std::string_view kAfter = kLine.substr(kLine.find("%s") + 2);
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
            return kSuccessful;
        case InjectOutcome::not_plain:
        case InjectOutcome::not_opened:
        case InjectOutcome::short_header:
            return kError1;
        case InjectOutcome::bad_form:
            return kError2;
        case InjectOutcome::bad_geometry:
            return kError3;
        case InjectOutcome::short_pixel_block:
            return kError4;
        case InjectOutcome::write_failed:
            return kError5;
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
        case InjectOutcome::not_plain:
        case InjectOutcome::not_opened:
        case InjectOutcome::short_header:
        case InjectOutcome::bad_form:
        case InjectOutcome::bad_geometry:
        case InjectOutcome::short_pixel_block:
            ++counts.failed;
            return;
    }
}

namespace {

// The note for a file that a check refused.
void print_check_refusal_note(const char* name, const Refusal& refusal, const ImageRecord& record) {
    switch (refusal.cause) {
        case RefusalCause::too_few_bytes:
            // Fewer than a header's 18 bytes.
            std::printf(kTooFewBytesNote, name, static_cast<int>(refusal.file_size));
            return;
        case RefusalCause::read_cut_short:
            // A file whose read failed is one that could not be read as it was opened.
            std::printf(kNotOpenedNote, name);
            return;
        case RefusalCause::other_format:
            std::printf(kOtherFormatNote, name, refusal.format);
            return;
        case RefusalCause::palette:
            std::printf(kPaletteNote, name);
            return;
        case RefusalCause::greyscale:
            std::printf(kGreyscaleNote, name);
            return;
        case RefusalCause::other_tga:
            std::printf(kOtherTgaNote, name);
            return;
        case RefusalCause::other_size:
            std::printf(kOtherSizeNote, name, refusal.width, refusal.height, record.width,
                        record.height);
            return;
        case RefusalCause::other_depth:
            std::printf(kOtherDepthNote, name, refusal.depth, kTgaRunLengthDepthBgr,
                        kTgaRunLengthDepthBgra);
            return;
        case RefusalCause::ends_too_early:
            std::printf(kEndsTooEarlyNote, name);
            return;
    }
}

}  // namespace

void print_refusal_note(const ImageFileName& name, const InjectResult& result,
                        const ImageRecord& record) {
    switch (result.outcome) {
        case InjectOutcome::written:
        case InjectOutcome::unchanged:
        case InjectOutcome::write_failed:
            return;
        case InjectOutcome::not_plain:
            std::printf(kNotPlainNote, name.data());
            return;
        case InjectOutcome::not_opened:
            std::printf(kNotOpenedNote, name.data());
            return;
        case InjectOutcome::short_header:
        case InjectOutcome::bad_form:
        case InjectOutcome::bad_geometry:
        case InjectOutcome::short_pixel_block:
            if (result.refusal) {
                print_check_refusal_note(name.data(), *result.refusal, record);
            }
            return;
    }
}

void print_limit_notes(std::int64_t archive_size, std::int32_t pictures) {
    std::fputs(long_archive_note(archive_size), stdout);
    if (pictures > kImageNameCycle) {
        std::printf(kLastPictureOfNameNote.data(), pictures);
    }
}

void print_closing_note(std::int32_t records, const InjectCounts& counts) {
    if (records == 0) {
        std::fputs(kNoPictureNote.data(), stdout);
    } else if (counts.successes() == 0 && counts.failed == 0) {
        std::fputs(kNoImageFileNote, stdout);
    } else if (counts.changed != 0) {
        std::printf(kChangedNote.data(), counts.changed, counts.successes());
        const int named = std::min(counts.changed, kNamedChanges);
        for (int i = 0; i < named; ++i) {
            const ImageFileName name =
                image_file_name(counts.changed_numbers[static_cast<std::size_t>(i)]);
            std::printf("%s%s", i == 0 ? "" : kNameSeparator, name.data());
        }
        if (counts.changed > named) {
            std::printf(kMoreNames, counts.changed - named);
        }
        std::fputs("\n", stdout);
    } else if (counts.successes() != 0) {
        std::printf(kNothingChangedNote.data(), counts.successes());
    }
}

ImageFile open_image_file(const char* name) {
    const ReadableFile file = open_file_to_read(name);
    // Only the system's word that there is no such entry makes it absent.
    bool present = true;
    switch (file.outcome) {
        case OpenOutcome::opened:
        case OpenOutcome::not_regular:
        case OpenOutcome::failed:
            break;
        case OpenOutcome::absent:
            // A link of that name that points nowhere is there all the same.
            present = look_up_entry(name) != EntryLookup::absent;
            break;
    }
    return {file, present};
}

InjectResult inject_image_file(const ReadableFile& image_file, ArchiveUpdate& archive,
                               const ArchiveImage& image, const ImageRecord& record,
                               InjectBuffers& buffers) {
    // One read of the whole file, or of as much as is ever looked at.
    const auto wanted =
        static_cast<std::size_t>(std::clamp<std::int64_t>(image_file.size, 0, kImageFileReadSize));
    const std::size_t delivered = read_file(image_file, buffers.image_file.data(), wanted);
    const TakeBack judged =
        judge_take_back(buffers.image_file.data(), delivered, image, record, buffers.take_back);
    const std::optional<Refusal> refusal =
        refusal_of(judged, buffers.image_file.data(), delivered, image_file.size, record);
    switch (judged) {
        case TakeBack::short_header:
            return {InjectOutcome::short_header, refusal};
        case TakeBack::bad_form:
            return {InjectOutcome::bad_form, refusal};
        case TakeBack::bad_geometry:
            return {InjectOutcome::bad_geometry, refusal};
        case TakeBack::short_pixel_block:
            return {InjectOutcome::short_pixel_block, refusal};
        case TakeBack::unchanged:
            // An unchanged file costs no write, and leaves the archive's time as it was.
            return {InjectOutcome::unchanged, std::nullopt};
        case TakeBack::changes:
            break;
    }
    return {write_record_pixels(archive, record, buffers.take_back.record_pixels.data())
                ? InjectOutcome::written
                : InjectOutcome::write_failed,
            std::nullopt};
}

}  // namespace rs
