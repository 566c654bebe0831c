// SPDX-License-Identifier: MIT
// Taking one image file back into its record of the archive, in place.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "archive_format/archive_image.h"
#include "archive_format/take_back.h"
#include "archive_format/tga_image.h"
#include "rs_inject/archive_update.h"
#include "tool_run/platform.h"

namespace rs {

// A closed set: every use switches over it.
enum class InjectOutcome {
    written,            // the record now holds the file's pixels
    unchanged,          // the file converts to the bytes the record held: nothing written
    not_plain,          // an entry of that name that is no file: a folder, a FIFO, a
                        // device, a link that reaches no file
    not_opened,         // a file of that name that could not be opened
    short_header,       // fewer than 18 header bytes
    bad_form,           // a colour map, or not true-colour (image type 2 or 10)
    bad_geometry,       // other width or height, a depth not read, or too large a block
    short_pixel_block,  // the file ends before its last pixel
    write_failed,       // the seek, a write or the flush of the archive failed
};

// kLoading with the file's name, before the file is read. It comes once a
// file, so it is put together without the cost of a format.
void print_loading(const ImageFileName& name);

// The outcome word that completes the file's kLoading line.
const char* inject_outcome_text(InjectOutcome outcome);

// What came of one image file, and why a check refused it.
struct InjectResult {
    InjectOutcome outcome = InjectOutcome::unchanged;
    std::optional<Refusal> refusal;  // for short_header to short_pixel_block
};

// The note that follows an error line: why the file named `name` was
// refused, and what to do; nothing after another line, nor after error 5,
// whose archive lines tell it. `record` is the file's record.
void print_refusal_note(const ImageFileName& name, const InjectResult& result,
                        const ImageRecord& record);

// The notes on what the run passes over in an archive of `archive_size`
// bytes whose scan found `pictures` records: the bytes past kArchiveCapacity,
// and the pictures whose names repeat past kImageNameCycle.
void print_limit_notes(std::int64_t archive_size, std::int32_t pictures);

// The changed pictures that the closing note names; it counts the rest.
// With 20 names the note fills four lines of an 80-column console: enough to
// check a few edits at a glance, while a folder changed all over is counted.
inline constexpr int kNamedChanges = 20;

// What the files of a run came to.
struct InjectCounts {
    int changed = 0;            // written
    int unchanged = 0;          // taken back as the archive already held them
    int failed = 0;             // refused, or not written
    bool write_failed = false;  // some file's pixels could not be written
    // The image numbers of the first kNamedChanges files written, in record order.
    std::array<std::int32_t, kNamedChanges> changed_numbers{};
    int successes() const { return changed + unchanged; }
};

// Counts the outcome of the file of the record numbered `image_number`.
void count_outcome(InjectOutcome outcome, std::int32_t image_number, InjectCounts& counts);

// The run's last note, printed when no error of the archive was: how many of
// the files taken back changed it, and which ("0 of" tells that no edit
// arrived), or that no image file was found for any of the `records`, or
// that the archive holds none. A run whose files were all refused gets no
// note: its summary says so.
void print_closing_note(std::int32_t records, const InjectCounts& counts);

struct InjectBuffers {
    // An image file's bytes as read: no more than are ever looked at.
    std::array<std::uint8_t, kImageFileReadSize> image_file{};
    TakeBackBuffers take_back;
};

// An image file as the folder holds it. `file` is opened when the entry can
// be read as a regular file; it is not when there is no entry of that name,
// and also when the entry is a link that points nowhere, a FIFO or a device
// (never waited for), or a file that this user may not read.
struct ImageFile {
    ReadableFile file;
    bool present = false;  // an entry of that name exists
};

ImageFile open_image_file(const char* name);

// Reads and checks the whole file first; only a file that passes every check
// and converts to other bytes than the record holds changes the archive,
// through write_record_pixels.
InjectResult inject_image_file(const ReadableFile& image_file, ArchiveUpdate& archive,
                               const ArchiveImage& image, const ImageRecord& record,
                               InjectBuffers& buffers);

}  // namespace rs
