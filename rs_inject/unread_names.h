// Pictures saved under a name that rs_inject never opens (img002.png,
// "img002 copy.tga", img5.tga), so that the run can name them instead of
// passing over the edit in silence.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive_format/archive_image.h"

namespace rs {

// A picture saved from one of the tool's files keeps the name's start: the
// template's letters before its digits ("img"), then a digit.
inline constexpr std::string_view kSavedPictureStart =
    kImageNameTemplate.substr(0, kImageNameFirstDigit);

// The endings of the picture formats that image editors save, their own
// formats among them. Compared without regard to case.
inline constexpr std::array<std::string_view, 19> kPictureExtensions = {
    ".tga", ".png", ".bmp", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp", ".psd",
    ".xcf", ".kra", ".ora", ".pdn", ".dds",  ".ppm", ".pgm", ".pnm",  ".pam",
};

// How this system finds a file by its name: Windows opens IMG003.TGA for
// img003.tga, so such a name is read there.
#ifdef _WIN32
inline constexpr LetterCase kFileNameCase = LetterCase::ignored;
#else
inline constexpr LetterCase kFileNameCase = LetterCase::significant;
#endif

// Whether an entry of this name, unless it is a folder, is a picture that
// the run does not read: its name looks like a saved picture of the tool's,
// but opening the template's names does not find it.
bool is_unread_picture_name(std::string_view name, LetterCase file_name_case);

// The names of the entries of `folder` that are unread pictures, in byte
// order, as they are printed. A link counts as what it leads to: one to a
// folder is a folder, one to a file (or to nothing) is named like a file,
// since the run would open a well-named link as what it leads to. Empty
// when the folder cannot be listed in full; never throws.
std::vector<std::string> unread_picture_names(const std::filesystem::path& folder);

}  // namespace rs
