#include "rs_extract/extract.h"

#include <cstdio>
#include <cstring>

#include "archive_format/tga_image.h"
#include "tool_run/platform.h"

namespace rs {

ExtractOutcome write_image_file(const ArchiveImage& image, const ImageRecord& record,
                                const char* file_name) {
    std::FILE* file = create_file_not_through_links(file_name);
    if (file == nullptr) {
        // A picture made read-only to keep an edit, a folder or a link of
        // that name is left as it is; only a file that should have been
        // created and was not is a failure.
        return entry_exists(file_name) ? ExtractOutcome::left_alone : ExtractOutcome::not_created;
    }
    // The whole file is laid out here and handed to an unbuffered stream in
    // one write: one system call per file and no copy through a stream
    // buffer. A 2-byte record's rows are converted straight into place.
    static std::uint8_t contents[kTgaHeaderSize + kMaxPixelDataSize];
    std::setvbuf(file, nullptr, _IONBF, 0);
    const TgaHeader header = make_tga_header(record.width, record.height);
    std::memcpy(contents, header.bytes.data(), header.bytes.size());
    const int row_size = 4 * record.width;
    record_pixels_to_tga(image, record, contents + kTgaHeaderSize);
    const auto size = static_cast<std::size_t>(kTgaHeaderSize + record.height * row_size);
    bool ok = std::fwrite(contents, 1, size, file) == size;
    // Some C libraries do not report from fclose a final flush that failed.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok ? ExtractOutcome::written : ExtractOutcome::write_failed;
}

}  // namespace rs
