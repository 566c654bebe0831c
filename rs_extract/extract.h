// Loading the archive and writing one record out as a 32-bit image file.
#pragma once

#include <array>

#include "archive_format/archive_image.h"
#include "tool_run/platform.h"

namespace rs {

// The load as rs_extract makes it: the archive is opened without waiting (a
// FIFO or a device is not read but refused), read with read_archive_stream
// and closed. `identity` is set to the file it was loaded from, which no
// image file may be. An image aligned to kHugePageAlignment is backed by
// huge pages where the archive fills them (ask_for_huge_pages).
LoadOutcome load_archive_image(ArchiveImage& image, FileIdentity& identity,
                               const char* path = kArchiveFileName);

// The bit count that the listing shows for a record: its format byte as
// stored, the depth that the archive gives the picture (16 for RGB565; 24 to
// 32 for 4-byte pixels, whatever their fourth bytes hold).
int listed_bit_count(const ImageRecord& record);

enum class ExtractOutcome {
    written,
    left_alone,    // a link, a folder, another kind of entry, a read-only file, a
                   // file with other names or the archive itself: kept as it is
    not_created,   // the file could not be created or emptied
    write_failed,  // opened, but the write or the close failed
};

// The names under which this run made a new file. Names repeat every
// kImageNameCycle records; a later record of a name that this run made opens
// the file that stands there first, with every check of the first write.
struct MadeFiles {
    std::array<bool, kImageNameCycle> made{};  // at image_number % kImageNameCycle
};

// Creates or replaces the file, never writing through another name.
ExtractOutcome write_image_file(const ArchiveImage& image, const ImageRecord& record,
                                const char* file_name, const FileIdentity& archive,
                                MadeFiles& made_files);

}  // namespace rs
