// SPDX-License-Identifier: MIT
// Pictures saved under a name that rs_inject never opens (img002.png,
// "Copy of img002.tga", edited_img5.tga), names of pictures that the archive
// does not hold (img020.tga beside an archive of 8), and names that Windows
// finds more than one file for: the run names each instead of passing over
// the edit in silence, and reads no file of an ambiguous name.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive_format/archive_image.h"
#include "tool_run/platform.h"
#include "tool_run/printed_name.h"

namespace rs {

// A picture saved from one of the tool's files keeps, somewhere in its name,
// the template's letters before its digits ("img") and then a digit.
inline constexpr std::string_view kSavedPictureMark =
    kImageNameTemplate.substr(0, kImageNameFirstDigit);

// The endings of the picture formats that image editors save, their own
// formats among them. Compared without regard to case.
inline constexpr std::array<std::string_view, 19> kPictureExtensions = {
    ".tga", ".png", ".bmp", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp", ".psd",
    ".xcf", ".kra", ".ora", ".pdn", ".dds",  ".ppm", ".pgm", ".pnm",  ".pam",
};

// One entry of a folder: its name and whether it is a folder, or a link to
// one.
struct FolderEntry {
    std::string name;
    bool folder = false;
};

// Whether a name, as it reads to a person (visible_file_name), looks like a
// picture saved from one of the tool's files: it holds kSavedPictureMark
// followed by a digit and ends in a picture extension, both compared without
// regard to case. On POSIX, spaces and dots after the extension do not hide
// it.
bool looks_like_saved_picture(std::string_view name, NameSystem system);

// What a folder's entries tell of its pictures, gathered one entry at a
// time: which of the template's names are there exactly, which have entries
// in other capitals, and the entries of other names that look like saved
// pictures. Only those few are kept, so a folder of a thousand picture files
// costs no allocation for them.
struct FolderPictures {
    // By image number mod kImageNameCycle.
    std::bitset<kImageNameCycle> exact;          // an entry of the name exactly
    std::bitset<kImageNameCycle> exact_folder;   // that entry is a folder
    std::bitset<kImageNameCycle> case_variant;   // a file of the name in other capitals
    std::bitset<kImageNameCycle> case_variants;  // two or more such files
    std::vector<FolderEntry> others;             // names as printed (printed_file_name)
};

// One entry, by its name as the folder's listing gives it: bytes (POSIX) or
// UTF-16 units (Windows).
void add_folder_entry(FolderPictures& pictures, std::string_view bytes, bool folder,
                      NameSystem system);
void add_folder_entry(FolderPictures& pictures, std::wstring_view units, bool folder,
                      NameSystem system);

// Whether the run reads the file of `image_number`: not where, on Windows,
// two or more files have its name in other capitals and none has it exactly,
// since which of them opening the name finds is the folder's affair.
bool name_is_read(const FolderPictures& pictures, NameSystem system, std::int32_t image_number);

// Why a name is not read, a closed set: every use switches over it.
enum class Unread {
    other_name,     // a saved picture under a name that is not one of the template's
    no_picture,     // a name of the template whose picture the archive does not hold
    case_variants,  // one of several files with a name in other capitals (Windows)
};

struct UnreadName {
    std::string name;  // as printed
    Unread why;
};

// The entries whose names the run does not read, in byte order, on
// `system`, beside an archive of `pictures` records: saved pictures of other
// names that opening the template's names does not find, the template's
// names past the last picture when there are 1 to kImageNameCycle - 1 of
// them, and the names that name_is_read refuses. Folders are never named.
std::vector<UnreadName> unread_picture_names(const FolderPictures& pictures, NameSystem system,
                                             std::int32_t pictures_held);
std::vector<UnreadName> unread_picture_names(const std::vector<FolderEntry>& entries,
                                             NameSystem system, std::int32_t pictures_held);

// Gathers the entries of `folder` on this system. A link counts as what it
// leads to: one to a folder is a folder, one to a file (or to nothing) is
// named like a file, since the run would open a well-named link as what it
// leads to. When the folder cannot be listed in full, `pictures` is left
// empty and this gives false; never throws.
bool list_folder_pictures(const char* folder, FolderPictures& pictures);

// The note that names an unread entry beside an archive of `pictures_held`
// records.
void print_unread_note(const UnreadName& unread, std::int32_t pictures_held);

}  // namespace rs
