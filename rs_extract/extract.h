// Writing one record out as a 32-bit image file.
#pragma once

#include "archive_format/archive_image.h"

namespace rs {

enum class ExtractOutcome {
    written,
    left_alone,    // an entry of that name exists and cannot be written: kept as it is
    not_created,   // no entry of that name, and the file could not be created
    write_failed,  // opened, but a write, the flush or the close failed
};

// Creates or replaces the file, never writing through a link.
ExtractOutcome write_image_file(const ArchiveImage& image, const ImageRecord& record,
                                const char* file_name);

}  // namespace rs
