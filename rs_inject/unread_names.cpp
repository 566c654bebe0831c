#include "rs_inject/unread_names.h"

#include <algorithm>
#include <type_traits>

namespace rs {

namespace {

bool is_printable_ascii(unsigned c) { return c >= 0x20 && c <= 0x7E; }

// Whether a name prints as itself.
bool all_printable_ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return is_printable_ascii(static_cast<unsigned char>(c)); });
}

// A UTF-16 unit's value (wchar_t is signed on some systems).
unsigned unit_value(wchar_t unit) { return static_cast<std::make_unsigned_t<wchar_t>>(unit); }

bool in_range(std::string_view bytes, std::size_t i, unsigned low, unsigned high) {
    if (i >= bytes.size()) {
        return false;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence that begins at bytes[i] (by
// the Unicode table of well-formed sequences: no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 when none begins there.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The range of the second byte after each lead byte; the later ones are
    // always 0x80 to 0xBF.
    unsigned second_low = 0x80;
    unsigned second_high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (!in_range(bytes, i + 1, second_low, second_high)) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!in_range(bytes, i + k, 0x80, 0xBF)) {
            return 0;
        }
    }
    return length;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

bool holds_saved_picture_mark(std::string_view name) {
    const std::size_t mark = kSavedPictureMark.size();
    for (std::size_t i = 0; i + mark < name.size(); ++i) {
        if (same_ignoring_case(name.substr(i, mark), kSavedPictureMark) &&
            is_ascii_digit(name[i + mark])) {
            return true;
        }
    }
    return false;
}

// The image number that a name of the template gives, mod kImageNameCycle.
std::size_t name_number(std::string_view name) {
    std::size_t number = 0;
    for (std::size_t i = kImageNameFirstDigit; i < kImageNameFirstDigit + kImageNameDigits; ++i) {
        number = number * 10 + static_cast<std::size_t>(name[i] - '0');
    }
    return number;
}

// Whether the run opens an entry of this name, which is none of the
// template's names exactly, and so reads it.
bool opened_by_run(std::string_view name, NameSystem system, const FolderPictures& pictures) {
    switch (system) {
        case NameSystem::posix:
            return false;
        case NameSystem::windows:
            // A case variant is found by its name in lower case, the one
            // the run opens, unless an entry of exactly that name is there.
            return is_image_file_name(name, LetterCase::ignored) &&
                   !pictures.exact.test(name_number(name));
    }
    return false;
}

// list_folder's visitor: the entry, as printed, into the FolderPictures.
struct Gathering {
    FolderPictures pictures;
    NameSystem system = NameSystem::posix;
};

void gather_entry(const FolderEntryName& entry, void* context) {
    auto& gathering = *static_cast<Gathering*>(context);
    // The common name is printable ASCII: no text needs making for it.
    if (entry.units.empty() && all_printable_ascii(entry.bytes)) {
        add_folder_entry(gathering.pictures, entry.bytes, entry.folder, gathering.system);
        return;
    }
    const std::string printed =
        entry.units.empty() ? printed_file_name(entry.bytes) : printed_file_name(entry.units);
    add_folder_entry(gathering.pictures, printed, entry.folder, gathering.system);
}

}  // namespace

std::string printed_file_name(std::string_view bytes) {
    if (all_printable_ascii(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (is_printable_ascii(c)) {
            text += static_cast<char>(c);
            ++i;
        } else {
            text += '?';
            i += std::max<std::size_t>(1, utf8_sequence_length(bytes, i));
        }
    }
    return text;
}

std::string printed_file_name(std::wstring_view units) {
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned c = unit_value(units[i]);
        if (is_printable_ascii(c)) {
            text += static_cast<char>(c);
            continue;
        }
        text += '?';
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() &&
                          unit_value(units[i + 1]) >= 0xDC00 && unit_value(units[i + 1]) <= 0xDFFF;
        if (pair) {
            ++i;
        }
    }
    return text;
}

bool looks_like_saved_picture(std::string_view name, NameSystem system) {
    switch (system) {
        case NameSystem::posix: {
            // Such a name is another file on POSIX; Windows drops the ending
            // when a file is made, so no editor saves one there.
            const std::size_t end = name.find_last_not_of(" .");
            name = name.substr(0, end == name.npos ? 0 : end + 1);
            break;
        }
        case NameSystem::windows:
            break;
    }
    const bool picture = std::any_of(
        kPictureExtensions.begin(), kPictureExtensions.end(), [&](std::string_view ending) {
            return name.size() >= ending.size() &&
                   same_ignoring_case(name.substr(name.size() - ending.size()), ending);
        });
    return picture && holds_saved_picture_mark(name);
}

void add_folder_entry(FolderPictures& pictures, std::string_view name, bool folder,
                      NameSystem system) {
    // A printed name is the template's exactly only when the name itself is.
    if (is_image_file_name(name, LetterCase::significant)) {
        pictures.exact.set(name_number(name));
    } else if (looks_like_saved_picture(name, system)) {
        pictures.others.push_back({std::string(name), folder});
    }
}

std::vector<std::string> unread_picture_names(const FolderPictures& pictures, NameSystem system) {
    std::vector<std::string> names;
    for (const FolderEntry& entry : pictures.others) {
        if (!entry.folder && !opened_by_run(entry.name, system, pictures)) {
            names.push_back(entry.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> unread_picture_names(const std::vector<FolderEntry>& entries,
                                              NameSystem system) {
    FolderPictures pictures;
    for (const FolderEntry& entry : entries) {
        add_folder_entry(pictures, entry.name, entry.folder, system);
    }
    return unread_picture_names(pictures, system);
}

std::vector<std::string> unread_picture_names(const char* folder) {
    Gathering gathering;
    gathering.system = folder_name_system();
    if (!list_folder(folder, gather_entry, &gathering)) {
        return {};
    }
    return unread_picture_names(gathering.pictures, gathering.system);
}

}  // namespace rs
