// SPDX-License-Identifier: MIT
// Every console text of rs_extract's own, in one place (those of both tools:
// tool_run/messages.h). Those with a conversion are printf formats. The
// tests hold the guide's table of messages to these texts.
#pragma once

#include "archive_format/archive_image.h"

namespace rs {

// A record's listing line: its offset, file name, width, height and format
// byte (listing_line, which makes it without printf). The offset field holds
// six hex digits: every record offset fits it, so that the columns line up.
inline constexpr char kListingLine[] = "0x%6X: %s  [%dx%d] (%d bit)\n";
static_assert(kArchiveCapacity - kRecordHeaderSize <= 0xFFFFFF,
              "the listing's offset field is too narrow for the largest record offset");

// After a record's line: why the file of that name was left as it is, or
// that it could not be written.
inline constexpr auto kLeftDiffersNote =
    joined("NOTE: %s was left as it is: it differs from its picture in ", kArchiveFileName,
           " (run rs_inject to take an edit back, or move the file away to extract the picture "
           "again)\n");
inline constexpr char kLeftReadOnlyNote[] = "NOTE: %s was left as it is: it is read-only\n";
inline constexpr char kLeftNotPlainNote[] =
    "NOTE: %s was left as it is: it is a link or not a plain file\n";
inline constexpr char kNotWrittenError[] = "ERROR: %s could not be written\n";

// After the pictures' lines: more pictures than names, with their number and
// the last name.
inline constexpr auto kRepeatedNamesNote =
    joined("NOTE: ", kArchiveFileName,
           " holds %d pictures: the names repeat after %s, and each file holds the last picture "
           "of its name\n");

// The run's last line: how many files could not be written, or that all
// went well.
inline constexpr char kFilesNotWrittenError[] = "\nERROR: %d image files could not be written\n";
inline constexpr char kExtractedOK[] = "\nOK\n";

}  // namespace rs
