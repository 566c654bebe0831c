#include "rs_inject/unread_names.h"

#include <algorithm>
#include <system_error>

namespace rs {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

bool ends_with_ignoring_case(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() &&
           same_ignoring_case(name.substr(name.size() - ending.size()), ending);
}

// Puts the entry's own name (what follows the last separator of its path)
// into `text` as it is printed, reusing the string's room. On POSIX a name
// is bytes, printed as they are, but for control characters (a line end,
// an escape), printed as '?' so that no name can break or recolour the
// note's line. Windows keeps names in UTF-16; every character outside
// ASCII is printed as '?', which reads the same in every console code page
// and cannot fail to convert.
void printed_name(const std::filesystem::path& entry_path, std::string& text) {
    const std::filesystem::path::string_type& path = entry_path.native();
#ifdef _WIN32
    const std::size_t separator = path.find_last_of(L"\\/");
    text.clear();
    wchar_t previous = 0;
    for (std::size_t i = separator == path.npos ? 0 : separator + 1; i < path.size(); ++i) {
        const wchar_t c = path[i];
        const bool second_half_of_pair =
            c >= 0xDC00 && c <= 0xDFFF && previous >= 0xD800 && previous <= 0xDBFF;
        if (!second_half_of_pair) {
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        previous = c;
    }
#else
    const std::size_t separator = path.rfind('/');
    text.assign(path, separator == path.npos ? 0 : separator + 1);
#endif
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
}

}  // namespace

bool is_unread_picture_name(std::string_view name, LetterCase file_name_case) {
    const std::size_t start = kSavedPictureStart.size();
    if (name.size() <= start || !same_ignoring_case(name.substr(0, start), kSavedPictureStart) ||
        !is_ascii_digit(name[start])) {
        return false;
    }
    const bool picture =
        std::any_of(kPictureExtensions.begin(), kPictureExtensions.end(),
                    [&](std::string_view ending) { return ends_with_ignoring_case(name, ending); });
    return picture && !is_image_file_name(name, file_name_case);
}

std::vector<std::string> unread_picture_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::string name;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        printed_name(entry->path(), name);
        std::error_code status_error;
        if (is_unread_picture_name(name, kFileNameCase) && !entry->is_directory(status_error)) {
            names.push_back(name);
        }
    }
    if (error) {
        return {};
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace rs
