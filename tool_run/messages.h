// SPDX-License-Identifier: MIT
// Every console text that both tools print, in one place; each tool's own
// are in its messages.h. Those with a conversion are printf formats. The
// tests hold the guide's tables of messages to these texts.
#pragma once

#include "archive_format/archive_image.h"

namespace rs {

// The archive could not be loaded (load_failure_message).
inline constexpr auto kArchiveNotFound = joined("ERROR: ", kArchiveFileName, " not found\n");
inline constexpr auto kArchiveNotOpened =
    joined("ERROR: ", kArchiveFileName,
           " could not be opened: another program may hold it, or this user may not read it\n");
inline constexpr auto kArchiveNotRead = joined("ERROR: ", kArchiveFileName, " could not be read\n");

// After kArchiveNotFound: the folder looked in, and each name there that is
// nearly the archive's.
inline constexpr char kLookedInNote[] = "NOTE: looked for it in %s\n";
inline constexpr auto kNearNameNote =
    joined("NOTE: %s is there: the archive must be named ", kArchiveFileName, " exactly\n");

// An argument other than the archive itself, given to the tool named.
inline constexpr auto kArgumentsRefused =
    joined("ERROR: %s takes no arguments: nothing typed after it or dropped on it is used, except ",
           kArchiveFileName, " itself; run it in the folder that holds ", kArchiveFileName,
           " (README.txt explains each step); nothing was changed\n");

// Standard output redirected into the archive, said on standard error.
inline constexpr auto kOutputIntoArchive =
    joined("ERROR: the output of %s goes into ", kArchiveFileName,
           ": send it elsewhere; nothing was changed\n");

// An archive in which the scan found no record: an empty listing alone looks
// like a run that did its work.
inline constexpr auto kNoPictureNote =
    joined("NOTE: no picture was found in ", kArchiveFileName, "\n");

// An archive longer than kArchiveCapacity, with the capacity in MiB and in
// bytes: the pictures past it would otherwise be passed over in silence.
inline constexpr auto kLongArchiveNote =
    joined("NOTE: ", kArchiveFileName,
           " is longer than %d MiB: only its first %d bytes are read, and nothing past them is "
           "listed or changed\n");

// The last text in a window of the tool's own, before it waits for Enter.
inline constexpr char kPressEnter[] = "\nPress Enter to close this window.\n";

}  // namespace rs
