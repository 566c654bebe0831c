// SPDX-License-Identifier: MIT
#include "rs_inject/unread_names.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "rs_inject/messages.h"

namespace rs {

namespace {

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

std::size_t bit_of(std::int32_t image_number) {
    return static_cast<std::size_t>(image_number % kImageNameCycle);
}

// One entry by its name as printed and as it reads to a person.
void add_entry(FolderPictures& pictures, std::string_view printed, std::string_view visible,
               bool folder, NameSystem system) {
    // A printed name is the template's only when the name itself is: any
    // other character prints as '?'.
    if (is_image_file_name(printed, LetterCase::significant)) {
        const std::size_t bit = bit_of(image_name_number(printed));
        pictures.exact.set(bit);
        pictures.exact_folder.set(bit, folder);
        return;
    }
    if (!folder && is_image_file_name(printed, LetterCase::ignored)) {
        const std::size_t bit = bit_of(image_name_number(printed));
        pictures.case_variants.set(bit, pictures.case_variant.test(bit));
        pictures.case_variant.set(bit);
    }
    // An invisible character between the letters and the digits does not
    // make the name another to a person.
    if (looks_like_saved_picture(visible, system)) {
        pictures.others.push_back({std::string(printed), folder});
    }
}

// Why an entry of `others` is not read, if it is not.
std::optional<Unread> unread_because(const FolderEntry& entry, const FolderPictures& pictures,
                                     NameSystem system, std::int32_t pictures_held) {
    if (entry.folder) {
        return std::nullopt;
    }
    switch (system) {
        case NameSystem::posix:
            return Unread::other_name;
        case NameSystem::windows:
            break;
    }
    // Windows finds an entry in other capitals by the template's name in
    // lower case, the one the run opens, unless the exact name is there.
    if (!is_image_file_name(entry.name, LetterCase::ignored)) {
        return Unread::other_name;
    }
    const std::int32_t number = image_name_number(entry.name);
    if (pictures_held > 0 && number >= pictures_held) {
        return Unread::no_picture;
    }
    if (pictures.exact.test(bit_of(number))) {
        return Unread::other_name;
    }
    if (!name_is_read(pictures, system, number)) {
        return Unread::case_variants;
    }
    return std::nullopt;
}

// list_folder's visitor: the entry into the FolderPictures.
struct Gathering {
    FolderPictures* pictures;
    NameSystem system = NameSystem::posix;
};

void gather_entry(const FolderEntryName& entry, void* context) {
    auto& gathering = *static_cast<Gathering*>(context);
    if (entry.units.empty()) {
        add_folder_entry(*gathering.pictures, entry.bytes, entry.folder, gathering.system);
    } else {
        add_folder_entry(*gathering.pictures, entry.units, entry.folder, gathering.system);
    }
}

}  // namespace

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

void add_folder_entry(FolderPictures& pictures, std::string_view bytes, bool folder,
                      NameSystem system) {
    // The common name is printable ASCII: no text needs making for it.
    if (all_printable_ascii(bytes)) {
        add_entry(pictures, bytes, bytes, folder, system);
        return;
    }
    add_entry(pictures, printed_file_name(bytes), visible_file_name(bytes), folder, system);
}

void add_folder_entry(FolderPictures& pictures, std::wstring_view units, bool folder,
                      NameSystem system) {
    add_entry(pictures, printed_file_name(units), visible_file_name(units), folder, system);
}

bool name_is_read(const FolderPictures& pictures, NameSystem system, std::int32_t image_number) {
    switch (system) {
        case NameSystem::posix:
            return true;
        case NameSystem::windows:
            break;
    }
    const std::size_t bit = bit_of(image_number);
    return pictures.exact.test(bit) || !pictures.case_variants.test(bit);
}

std::vector<UnreadName> unread_picture_names(const FolderPictures& pictures, NameSystem system,
                                             std::int32_t pictures_held) {
    std::vector<UnreadName> names;
    for (const FolderEntry& entry : pictures.others) {
        if (const std::optional<Unread> why =
                unread_because(entry, pictures, system, pictures_held)) {
            names.push_back({entry.name, *why});
        }
    }
    // A name of the template that no picture has: only an archive of fewer
    // pictures than names leaves any.
    for (std::int32_t n = pictures_held; n > 0 && n < kImageNameCycle; ++n) {
        if (pictures.exact.test(bit_of(n)) && !pictures.exact_folder.test(bit_of(n))) {
            names.push_back({image_file_name(n).data(), Unread::no_picture});
        }
    }
    std::sort(names.begin(), names.end(),
              [](const UnreadName& a, const UnreadName& b) { return a.name < b.name; });
    return names;
}

std::vector<UnreadName> unread_picture_names(const std::vector<FolderEntry>& entries,
                                             NameSystem system, std::int32_t pictures_held) {
    FolderPictures pictures;
    for (const FolderEntry& entry : entries) {
        add_folder_entry(pictures, entry.name, entry.folder, system);
    }
    return unread_picture_names(pictures, system, pictures_held);
}

bool list_folder_pictures(const char* folder, FolderPictures& pictures) {
    Gathering gathering{&pictures, folder_name_system()};
    if (!list_folder(folder, gather_entry, &gathering)) {
        pictures = FolderPictures{};
        return false;
    }
    return true;
}

void print_unread_note(const UnreadName& unread, std::int32_t pictures_held) {
    const char* name = unread.name.c_str();
    switch (unread.why) {
        case Unread::other_name: {
            const ImageFileName first = image_file_name(0);
            const ImageFileName last = image_file_name(kImageNameCycle - 1);
            std::printf(kOtherNameNote, name, first.data(), last.data());
            return;
        }
        case Unread::no_picture: {
            const ImageFileName first = image_file_name(0);
            const ImageFileName last = image_file_name(pictures_held - 1);
            std::printf(kNameWithoutPictureNote.data(), name, first.data(), last.data());
            return;
        }
        case Unread::case_variants:
            std::printf(kCaseVariantsNote, name);
            return;
    }
}

}  // namespace rs
