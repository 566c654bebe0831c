// SPDX-License-Identifier: MIT
// Loading the archive and writing one record out as a 32-bit image file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "archive_format/archive_image.h"
#include "archive_format/take_back.h"
#include "archive_format/tga_image.h"
#include "tool_run/platform.h"

namespace rs {

// The archive file that a load read.
struct LoadedArchive {
    FileIdentity identity;  // which no image file may be
    std::int64_t size = 0;  // its whole length, of which kArchiveCapacity bytes at most are read
};

// The load as rs_extract makes it: the archive is opened without waiting (a
// FIFO or a device is not read but refused), read with read_archive_stream
// and closed. `loaded` is set to what the open found. An image aligned to
// kHugePageAlignment is backed by huge pages where the archive fills them
// (ask_for_huge_pages).
LoadOutcome load_archive_image(ArchiveImage& image, LoadedArchive& loaded,
                               const char* path = kArchiveFileName);

// The notes on what the tool passes over in an archive of `archive_size`
// bytes whose scan found `pictures` records: the bytes past kArchiveCapacity,
// and the names that repeat past kImageNameCycle pictures.
void print_limit_notes(std::int64_t archive_size, std::int32_t pictures);

// Room for the longest listing line.
inline constexpr std::size_t kListingLineCapacity = 64;

// The listing line of a record, kListingLine with its offset, file name,
// width, height and format byte, which the listing shows as the depth that
// the archive gives the picture (16 for RGB565; 24 to 32 for 4-byte pixels,
// whatever their fourth bytes hold). Made without printf, whose reading of
// the format cost a run of 10,000 small pictures more than all its files.
// `line` has room for kListingLineCapacity characters and gets no NUL; gives
// the line's length.
std::size_t listing_line(const ImageRecord& record, const char* file_name, char* line);

// The records in scan order, each once: the named records hold them all when
// there are no more than kImageNameCycle, and only a longer archive is
// scanned a second time.
struct ListedRecords {
    ListedRecords(const ArchiveImage& image, const NamedRecords& found)
        : named(&found), scanner(image) {}

    const NamedRecords* named;
    RecordScanner scanner;
};

// The record of image number `n`, asked for 0, 1, 2 ... in turn.
ImageRecord listed_record(ListedRecords& records, std::int32_t n);

enum class ExtractOutcome {
    written,       // the file now holds the record's picture
    kept,          // it held exactly the picture's bytes already: nothing written
    differs,       // a file that rs_inject would not take back without changing
                   // the record, or would refuse: left as it is, the person's
    read_only,     // a file that this user may not write: left as it is
    not_plain,     // a link, a folder, another kind of entry, a file with other
                   // names or the archive itself: left as it is
    not_created,   // the file could not be made or opened
    write_failed,  // a write, the cut or the close failed: the file was cut
                   // to the bytes written, or emptied
};

// The listing and the lines that follow a record's, gathered into blocks
// before they go to standard output: a call of the stream for each of 10,000
// lines cost more than all the files of small pictures.
struct ListingText {
    std::array<char, 4096> text{};
    std::size_t used = 0;
    bool each_line_at_once = false;  // on a console, each line shows as it comes
};

void add_listing_line(ListingText& listing, const ImageRecord& record, const char* file_name);

// The line that follows a record's listing line for `outcome`, if any.
void add_outcome_line(ListingText& listing, ExtractOutcome outcome, const char* file_name);

// Writes what was gathered to standard output, in the order it came.
void write_listing(ListingText& listing);

// Whether the file was meant to be written and was not.
bool extract_failed(ExtractOutcome outcome);

struct ExtractBuffers {
    // The image file as it is written: its header and its pixels.
    std::array<std::uint8_t, kTgaHeaderSize + kMaxPixelDataSize> contents{};
    // A file that stood at the name, as rs_inject would read it.
    std::array<std::uint8_t, kImageFileReadSize> existing{};
    TakeBackBuffers take_back;
};

// Writes the record's file, never through another name, and never over a
// file that holds what the archive does not: a file that stands at the name
// is written over only when rs_inject would take it back without changing
// the record (judge_take_back), and not at all when it holds the very bytes.
// `way` is the way that reached the name before, and is set to the one that
// reached this one.
ExtractOutcome write_image_file(const ArchiveImage& image, const ImageRecord& record,
                                const char* file_name, const FileIdentity& archive,
                                ExtractBuffers& buffers, WriteWay& way);

}  // namespace rs
