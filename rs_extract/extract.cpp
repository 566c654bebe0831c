#include "rs_extract/extract.h"

#include <cstdio>
#include <cstring>

#include "archive_format/tga_image.h"
#include "tool_run/platform.h"

namespace rs {

LoadOutcome load_archive_image(ArchiveImage& image, FileIdentity& identity, const char* path) {
    const OpenedFile archive = open_existing_file(path, false);
    if (archive.outcome != OpenOutcome::opened) {
        return archive.outcome == OpenOutcome::not_regular ? LoadOutcome::read_failed
                                                           : LoadOutcome::not_found;
    }
    identity = archive.identity;
    ask_for_huge_pages(image.data.data(), kArchiveCapacity, archive.size);
    const LoadOutcome outcome = read_archive_stream(archive.stream, image);
    std::fclose(archive.stream);
    return outcome;
}

int listed_bit_count(const ImageRecord& record) {
    switch (record.layout) {
        case PixelLayout::rgb565:
        case PixelLayout::bgra:
            return record.format;
    }
    return record.format;
}

ExtractOutcome write_image_file(const ArchiveImage& image, const ImageRecord& record,
                                const char* file_name, const FileIdentity& archive,
                                MadeFiles& made_files) {
    bool& made = made_files.made[static_cast<std::size_t>(record.image_number % kImageNameCycle)];
    const int row_size = 4 * record.width;
    const auto size = static_cast<std::size_t>(kTgaHeaderSize + record.height * row_size);
    const CreatedFile created = create_or_replace_file(file_name, size, archive, made);
    made = created.made;
    if (created.outcome != CreateOutcome::opened) {
        // A picture made read-only to keep an edit, a folder or a link of
        // that name is left as it is; a file that should have been written
        // and was not is a failure.
        return created.outcome == CreateOutcome::left_alone ? ExtractOutcome::left_alone
                                                            : ExtractOutcome::not_created;
    }
    // The whole file is laid out here and written in one system call, with
    // no stream and no copy through a stream buffer. A 2-byte record's rows
    // are converted straight into place.
    static std::uint8_t contents[kTgaHeaderSize + kMaxPixelDataSize];
    const TgaHeader header = make_tga_header(record.width, record.height);
    std::memcpy(contents, header.bytes.data(), header.bytes.size());
    record_pixels_to_tga(image, record, contents + kTgaHeaderSize);
    const bool written = write_created_file(created, contents, size);
    const bool ok = close_created_file(created) && written;
    return ok ? ExtractOutcome::written : ExtractOutcome::write_failed;
}

}  // namespace rs
