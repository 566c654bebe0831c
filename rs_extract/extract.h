// Writing one record out as a 32-bit image file.
#pragma once

#include "archive_format/archive_image.h"

namespace rs {

enum class ExtractOutcome {
    written,
    not_created,   // the file could not be opened for writing: left alone
    write_failed,  // opened, but a write, the flush or the close failed
};

ExtractOutcome write_image_file(const ArchiveImage& image, const ImageRecord& record,
                                const char* file_name);

}  // namespace rs
