// Pictures saved under a name that rs_inject never opens (img002.png,
// "Copy of img002.tga", edited_img5.tga), so that the run can name them
// instead of passing over the edit in silence.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "archive_format/archive_image.h"
#include "tool_run/platform.h"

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

// One entry of a folder: its name as printed (printed_file_name) and
// whether it is a folder, or a link to one.
struct FolderEntry {
    std::string name;
    bool folder = false;
};

// A file name's bytes (POSIX) or UTF-16 units (Windows) as the note prints
// them: printable ASCII as it is, and one '?' for each other character (a
// valid UTF-8 sequence, a UTF-16 character or surrogate pair) and for each
// byte or unit that forms no character. So no name can break, recolour or
// reorder the note's line, or pass for another name by an invisible
// character, and every console shows it the same.
std::string printed_file_name(std::string_view bytes);
std::string printed_file_name(std::wstring_view units);

// Whether a name looks like a picture saved from one of the tool's files:
// it holds kSavedPictureMark followed by a digit and ends in a picture
// extension, both compared without regard to case. On POSIX, spaces and
// dots after the extension do not hide it.
bool looks_like_saved_picture(std::string_view name, NameSystem system);

// What a folder's entries tell of its pictures, gathered one entry at a
// time: which of the template's names are there exactly, and the entries of
// other names that look like saved pictures. Only those few are kept, so a
// folder of a thousand picture files costs no allocation for them.
struct FolderPictures {
    std::bitset<kImageNameCycle> exact;  // by image number mod kImageNameCycle
    std::vector<FolderEntry> others;
};

// One entry, by its name as printed (printed_file_name).
void add_folder_entry(FolderPictures& pictures, std::string_view name, bool folder,
                      NameSystem system);

// The names of the entries that are unread pictures, in byte order: those
// that look like saved pictures, are no folder and are not found by opening
// the template's names on `system`.
std::vector<std::string> unread_picture_names(const FolderPictures& pictures, NameSystem system);
std::vector<std::string> unread_picture_names(const std::vector<FolderEntry>& entries,
                                              NameSystem system);

// The same for the entries of `folder` on this system. A link counts as what
// it leads to: one to a folder is a folder, one to a file (or to nothing) is
// named like a file, since the run would open a well-named link as what it
// leads to. Empty when the folder cannot be listed in full; never throws.
std::vector<std::string> unread_picture_names(const char* folder);

}  // namespace rs
