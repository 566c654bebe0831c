// SPDX-License-Identifier: MIT
#include "rs_extract/extract.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "archive_format/tga_image.h"
#include "rs_extract/messages.h"
#include "tool_run/files.h"
#include "tool_run/platform.h"
#include "tool_run/tool_run.h"

namespace rs {

LoadOutcome load_archive_image(ArchiveImage& image, LoadedArchive& loaded, const char* path) {
    const OpenedFile archive = open_existing_file(path, false);
    if (archive.outcome != OpenOutcome::opened) {
        return load_failure_of(archive.outcome);
    }
    loaded.identity = archive.identity;
    loaded.size = archive.size;
    ask_for_huge_pages(image.data.data(), kArchiveCapacity, archive.size);
    const LoadOutcome outcome = read_archive_stream(archive.stream, image);
    std::fclose(archive.stream);
    return outcome;
}

void print_limit_notes(std::int64_t archive_size, std::int32_t pictures) {
    std::fputs(long_archive_note(archive_size), stdout);
    if (pictures > kImageNameCycle) {
        const ImageFileName last = image_file_name(kImageNameCycle - 1);
        std::printf(kRepeatedNamesNote.data(), pictures, last.data());
    }
}

namespace {

char* put_text(char* out, std::string_view text) {
    return std::copy(text.begin(), text.end(), out);
}

char* put_decimal(char* out, int value) {
    return std::to_chars(out, out + std::numeric_limits<int>::digits10 + 2, value).ptr;
}

}  // namespace

std::size_t listing_line(const ImageRecord& record, const char* file_name, char* line) {
    // "%6X": upper-case hexadecimal digits, right-aligned in six characters.
    constexpr int kOffsetField = 6;
    char digits[2 * sizeof(unsigned)];
    int count = 0;
    for (auto value = static_cast<unsigned>(record.offset); count == 0 || value != 0; value >>= 4) {
        digits[count++] = "0123456789ABCDEF"[value & 0xF];
    }
    char* out = put_text(line, "0x");
    out = std::fill_n(out, std::max(kOffsetField - count, 0), ' ');
    out = std::reverse_copy(digits, digits + count, out);
    out = put_text(out, ": ");
    out = put_text(out, file_name);
    out = put_text(out, "  [");
    out = put_decimal(out, record.width);
    out = put_text(out, "x");
    out = put_decimal(out, record.height);
    out = put_text(out, "] (");
    out = put_decimal(out, record.format);
    out = put_text(out, " bit)\n");
    return static_cast<std::size_t>(out - line);
}

void add_listing_line(ListingText& listing, const ImageRecord& record, const char* file_name) {
    if (listing.text.size() - listing.used < kListingLineCapacity) {
        write_listing(listing);
    }
    listing.used += listing_line(record, file_name, listing.text.data() + listing.used);
    if (listing.each_line_at_once) {
        write_listing(listing);
    }
}

ImageRecord listed_record(ListedRecords& records, std::int32_t n) {
    if (records.named->count <= kImageNameCycle) {
        return records.named->record(n);
    }
    const std::optional<ImageRecord> scanned = next_record(records.scanner);
    // The same scan of the same image finds the same records.
    return scanned ? *scanned : records.named->record(n);
}

void add_outcome_line(ListingText& listing, ExtractOutcome outcome, const char* file_name) {
    char line[256];
    int length = 0;
    switch (outcome) {
        case ExtractOutcome::written:
        case ExtractOutcome::kept:
            return;
        case ExtractOutcome::differs:
            length = std::snprintf(line, sizeof line, kLeftDiffersNote.data(), file_name);
            break;
        case ExtractOutcome::read_only:
            length = std::snprintf(line, sizeof line, kLeftReadOnlyNote, file_name);
            break;
        case ExtractOutcome::not_plain:
            length = std::snprintf(line, sizeof line, kLeftNotPlainNote, file_name);
            break;
        case ExtractOutcome::not_created:
        case ExtractOutcome::write_failed:
            length = std::snprintf(line, sizeof line, kNotWrittenError, file_name);
            break;
    }
    const auto size = static_cast<std::size_t>(std::clamp(length, 0, int{sizeof line} - 1));
    if (listing.text.size() - listing.used < size) {
        write_listing(listing);
    }
    listing.used = static_cast<std::size_t>(
        std::copy(line, line + size, listing.text.data() + listing.used) - listing.text.data());
    if (listing.each_line_at_once) {
        write_listing(listing);
    }
}

void write_listing(ListingText& listing) {
    std::fwrite(listing.text.data(), 1, listing.used, stdout);
    listing.used = 0;
}

bool extract_failed(ExtractOutcome outcome) {
    switch (outcome) {
        case ExtractOutcome::written:
        case ExtractOutcome::kept:
        case ExtractOutcome::differs:
        case ExtractOutcome::read_only:
        case ExtractOutcome::not_plain:
            return false;
        case ExtractOutcome::not_created:
        case ExtractOutcome::write_failed:
            return true;
    }
    return true;
}

namespace {

// The size of the file: the header, and 4 bytes a pixel.
std::size_t image_file_size(const ImageRecord& record) {
    return static_cast<std::size_t>(kTgaHeaderSize + 4 * record.width * record.height);
}

// The whole file laid out in memory, to be written in one system call with
// no stream and no copy through a stream buffer. A 2-byte record's rows are
// converted straight into place.
void lay_out_file(const ArchiveImage& image, const ImageRecord& record, std::uint8_t* contents) {
    const TgaHeader header = make_tga_header(record.width, record.height);
    std::memcpy(contents, header.bytes.data(), header.bytes.size());
    record_pixels_to_tga(image, record, contents + kTgaHeaderSize);
}

// Whether the file's bytes are those that rs_extract writes for the record.
bool holds_written_file(const std::uint8_t* file, std::int64_t file_size, std::size_t delivered,
                        const ArchiveImage& image, const ImageRecord& record) {
    const std::size_t size = image_file_size(record);
    const TgaHeader header = make_tga_header(record.width, record.height);
    return file_size == static_cast<std::int64_t>(size) && delivered == size &&
           std::memcmp(file, header.bytes.data(), header.bytes.size()) == 0 &&
           tga_block_is_record_pixels(image, record, file + kTgaHeaderSize);
}

// A write that failed part way: the file keeps only the bytes that this run
// wrote, so that no old tail makes it look whole to rs_inject, which then
// finds its header or its pixels cut short.
ExtractOutcome cut_after_failed_write(const CreatedFile& file, std::size_t written) {
    cut_created_file(file, static_cast<std::int64_t>(written));
    close_created_file(file);
    return ExtractOutcome::write_failed;
}

// A close that failed lost some write that the system had held back, and
// its handle. Which bytes arrived is unknown, so the file is emptied, once
// its name is found to reach the file written still: the same file, where
// its identity is known; where this run made it and did not ask, a file no
// longer than it that starts with its header.
ExtractOutcome empty_after_failed_close(const char* file_name, const FileIdentity& archive,
                                        const CreatedFile& written, std::size_t size,
                                        ExtractBuffers& buffers) {
    const CreatedFile again = reopen_file_to_write(file_name, archive);
    if (again.outcome != CreateOutcome::opened) {
        return ExtractOutcome::write_failed;
    }
    bool same = false;
    switch (written.way) {
        case WriteWay::open_existing:
            same = again.identity == written.identity;
            break;
        case WriteWay::create_new: {
            const std::size_t header = kTgaHeaderSize;
            same = again.size <= static_cast<std::int64_t>(size) &&
                   read_created_file(again, buffers.existing.data(), header) == header &&
                   std::memcmp(buffers.existing.data(), buffers.contents.data(), header) == 0;
            break;
        }
    }
    if (same) {
        cut_created_file(again, 0);
    }
    close_created_file(again);
    return ExtractOutcome::write_failed;
}

// Writes the file laid out in buffers.contents from its start, cuts what an
// older file had behind it, and closes the file.
ExtractOutcome write_laid_out_file(const ImageRecord& record, const char* file_name,
                                   const FileIdentity& archive, const CreatedFile& file,
                                   ExtractBuffers& buffers) {
    const std::size_t size = image_file_size(record);
    const std::size_t written = write_created_file_at(file, 0, buffers.contents.data(), size);
    if (written != size) {
        return cut_after_failed_write(file, written);
    }
    if (file.size > static_cast<std::int64_t>(size) &&
        !cut_created_file(file, static_cast<std::int64_t>(size))) {
        close_created_file(file);
        return ExtractOutcome::write_failed;
    }
    if (!close_created_file(file)) {
        return empty_after_failed_close(file_name, archive, file, size, buffers);
    }
    return ExtractOutcome::written;
}

// Empties the file first: a run stopped while it writes then leaves the
// start of the new file, never its header over the old file's rows.
ExtractOutcome write_over_emptied_file(const ImageRecord& record, const char* file_name,
                                       const FileIdentity& archive, const CreatedFile& file,
                                       ExtractBuffers& buffers) {
    if (!cut_created_file(file, 0)) {
        close_created_file(file);
        return ExtractOutcome::write_failed;
    }
    CreatedFile emptied = file;
    emptied.size = 0;
    return write_laid_out_file(record, file_name, archive, emptied, buffers);
}

// A file that stood at the name, judged as rs_inject would judge it for this
// record: read as rs_inject reads it, in one read of as much as it ever
// looks at.
ExtractOutcome write_over_existing_file(const ArchiveImage& image, const ImageRecord& record,
                                        const char* file_name, const FileIdentity& archive,
                                        const CreatedFile& file, ExtractBuffers& buffers) {
    const auto wanted =
        static_cast<std::size_t>(std::clamp<std::int64_t>(file.size, 0, kImageFileReadSize));
    const std::size_t delivered = read_created_file(file, buffers.existing.data(), wanted);
    // The same bytes again would change nothing but the file's time.
    if (holds_written_file(buffers.existing.data(), file.size, delivered, image, record)) {
        close_created_file(file);
        return ExtractOutcome::kept;
    }
    switch (judge_take_back(buffers.existing.data(), delivered, image, record, buffers.take_back)) {
        case TakeBack::unchanged:
            // It holds nothing that the archive does not: the picture goes over it.
            lay_out_file(image, record, buffers.contents.data());
            return write_over_emptied_file(record, file_name, archive, file, buffers);
        case TakeBack::short_header:
        case TakeBack::short_pixel_block:
            // The start of this very file, or none of it, as a write that
            // failed or was stopped leaves it: the whole file goes over it.
            lay_out_file(image, record, buffers.contents.data());
            if (file.size < static_cast<std::int64_t>(image_file_size(record)) &&
                delivered == static_cast<std::size_t>(file.size) &&
                std::memcmp(buffers.existing.data(), buffers.contents.data(), delivered) == 0) {
                return write_laid_out_file(record, file_name, archive, file, buffers);
            }
            break;
        case TakeBack::changes:
        case TakeBack::bad_form:
        case TakeBack::bad_geometry:
            break;
    }
    close_created_file(file);
    return ExtractOutcome::differs;
}

}  // namespace

ExtractOutcome write_image_file(const ArchiveImage& image, const ImageRecord& record,
                                const char* file_name, const FileIdentity& archive,
                                ExtractBuffers& buffers, WriteWay& way) {
    const CreatedFile file = open_file_to_write(file_name, archive, way);
    // The next name most likely stands as this one did.
    if (file.outcome != CreateOutcome::failed) {
        way = file.way;
    }
    switch (file.outcome) {
        case CreateOutcome::created:
            lay_out_file(image, record, buffers.contents.data());
            return write_laid_out_file(record, file_name, archive, file, buffers);
        case CreateOutcome::opened:
            return write_over_existing_file(image, record, file_name, archive, file, buffers);
        case CreateOutcome::unreadable:
            // rs_inject could not read it either, and would refuse it.
            return ExtractOutcome::differs;
        case CreateOutcome::read_only:
            return ExtractOutcome::read_only;
        case CreateOutcome::not_plain:
            return ExtractOutcome::not_plain;
        case CreateOutcome::failed:
            return ExtractOutcome::not_created;
    }
    return ExtractOutcome::not_created;
}

}  // namespace rs
