// SPDX-License-Identifier: MIT
// Every console text of rs_inject's own, in one place (those of both tools:
// tool_run/messages.h). Those with a conversion are printf formats. The
// tests hold the guide's table of messages to these texts.
#pragma once

#include "archive_format/archive_image.h"
#include "rs_inject/archive_update.h"

namespace rs {

// An image file's line: its name before it is read, then how it went.
inline constexpr char kLoading[] = "loading %s ...";
inline constexpr char kSuccessful[] = "successful\n";
inline constexpr char kError1[] = "error 1\n";
inline constexpr char kError2[] = "error 2\n";
inline constexpr char kError3[] = "error 3\n";
inline constexpr char kError4[] = "error 4\n";
inline constexpr char kError5[] = "error 5\n";

// After an error line: why the file was refused, and what to do.
inline constexpr char kNotPlainNote[] =
    "NOTE: %s is not a plain file: save the picture as a file of that name\n";
inline constexpr char kNotOpenedNote[] =
    "NOTE: %s could not be opened: another program may hold it, or this user may not read it\n";
inline constexpr char kTooFewBytesNote[] =
    "NOTE: %s holds only %d bytes, too few for a TGA file: save the picture again\n";
inline constexpr char kOtherFormatNote[] = "NOTE: %s is a %s file: export the picture as TGA\n";
inline constexpr char kPaletteNote[] =
    "NOTE: %s has a palette (indexed colours): save it as RGB true colour\n";
inline constexpr char kGreyscaleNote[] = "NOTE: %s is greyscale: save it as RGB true colour\n";
inline constexpr char kOtherTgaNote[] =
    "NOTE: %s is not a TGA file that rs_inject reads: save it as an uncompressed or RLE "
    "true-colour TGA\n";
inline constexpr char kOtherSizeNote[] =
    "NOTE: %s is %dx%d, but its picture is %dx%d: keep the size\n";
inline constexpr char kOtherDepthNote[] = "NOTE: %s has %d bits a pixel: save it with %d or %d\n";
inline constexpr char kEndsTooEarlyNote[] =
    "NOTE: %s ends before its last pixel: save the picture again\n";

// A file in the folder that is not read: saved under another name, named for
// a picture that the archive does not hold, or one of several files of a
// name in other capitals.
inline constexpr char kOtherNameNote[] =
    "NOTE: %s was not read: only files named %s to %s are taken back\n";
inline constexpr auto kNameWithoutPictureNote =
    joined("NOTE: %s was not read: ", kArchiveFileName, " holds pictures %s to %s only\n");
inline constexpr char kCaseVariantsNote[] =
    "NOTE: %s was not read: more than one file has this name in other capitals: keep one\n";

// More pictures than names, with their number.
inline constexpr auto kLastPictureOfNameNote =
    joined("NOTE: ", kArchiveFileName,
           " holds %d pictures: each file is taken back into the last picture of its name\n");

// The archive could not be opened for update, or written.
inline constexpr auto kArchiveReadOnly =
    joined("ERROR: ", kArchiveFileName, " cannot be opened for writing\n");
inline constexpr auto kArchiveHardLinked =
    joined("ERROR: ", kArchiveFileName,
           " has another name (a hard link, as backup snapshots make): writing it would change "
           "that copy too; make it a file of its own and run rs_inject again\n");
inline constexpr auto kArchiveNotWritten =
    joined("ERROR: ", kArchiveFileName, " could not be written\n");
inline constexpr auto kArchiveReplaced =
    joined("ERROR: ", kArchiveFileName, " was replaced during the run: run rs_inject again\n");

// The copy of the archive as it was, made by this run, or not.
inline constexpr auto kOriginalKeptNote =
    joined("NOTE: ", kArchiveFileName, " as it was before this change is kept as ",
           kOriginalFileName, ": copy it over ", kArchiveFileName, " to undo every change since\n");
inline constexpr auto kOriginalNotWrittenNote =
    joined("NOTE: ", kOriginalFileName, " could not be written: no copy of ", kArchiveFileName,
           " as it was is kept; copy it yourself before the next change\n");

// The run's last note: the files taken back and the changed pictures' names,
// kNameSeparator between two and kMoreNames past kNamedChanges, then a line
// end; that none changed; that no file was found.
inline constexpr auto kChangedNote =
    joined("NOTE: pictures that changed ", kArchiveFileName, ": %d of %d taken back: ");
inline constexpr char kNameSeparator[] = ", ";
inline constexpr char kMoreNames[] = " and %d more";
inline constexpr auto kNothingChangedNote =
    joined("NOTE: pictures that changed ", kArchiveFileName,
           ": 0 of %d taken back: every file matches the archive already (an edit saved "
           "elsewhere or under another name is not read)\n");
inline constexpr char kNoImageFileNote[] =
    "NOTE: no image file was found: rs_inject takes back the files that rs_extract wrote, in "
    "this folder\n";

// The run's last line: all went well, or the counts of the files taken back
// and of those that failed.
inline constexpr char kAllOK[] = "\nAll OK\n";
inline constexpr char kSummary[] = "\n%3d images: successful\n%3d images: failed\n";

}  // namespace rs
