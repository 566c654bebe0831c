// SPDX-License-Identifier: MIT
// Which names rs_inject names as pictures it does not read, on a system that
// compares names as they are (POSIX) and on one that ignores case (Windows),
// and which names it reads.
#include "rs_inject/unread_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace rs::test {
namespace {

// Six pictures, img000.tga to img005.tga.
constexpr std::int32_t kSixPictures = 6;

std::optional<Unread> why_unread(std::string_view name, NameSystem system) {
    const std::vector<UnreadName> names =
        unread_picture_names({{std::string(name), false}}, system, kSixPictures);
    EXPECT_LE(names.size(), 1u) << name;
    return names.empty() ? std::nullopt : std::optional(names.front().why);
}

TEST(UnreadPictureName, IsASavedPictureThatNoTemplateNameFindsOrANameWithoutPicture) {
    constexpr std::optional<Unread> kRead;
    constexpr std::optional<Unread> kOther = Unread::other_name;
    constexpr std::optional<Unread> kNoPicture = Unread::no_picture;
    struct Case {
        const char* name;
        std::optional<Unread> posix;
        std::optional<Unread> windows;
    };
    const Case cases[] = {
        // Read, or no picture of the tool's.
        {"img002.tga", kRead, kRead},
        {"img002.TGA.bak", kRead, kRead},
        {"img002.tga~", kRead, kRead},
        {"img002.tga.txt", kRead, kRead},
        {"image002.png", kRead, kRead},
        {"img.png", kRead, kRead},
        {"imgx002.png", kRead, kRead},
        {"img002", kRead, kRead},
        {"img002.txt", kRead, kRead},
        {"img002.png_", kRead, kRead},
        {"img", kRead, kRead},
        {"", kRead, kRead},
        // A name of the template past the last picture.
        {"img006.tga", kNoPicture, kNoPicture},
        {"img999.tga", kNoPicture, kNoPicture},
        {"IMG500.TGA", kOther, kNoPicture},
        // Saved under another name.
        {"img002.png", kOther, kOther},
        {"img002 copy.tga", kOther, kOther},
        {"Copy of img002.tga", kOther, kOther},
        {"edited_img002.png", kOther, kOther},
        {"my_img002.png", kOther, kOther},
        {"imgx_img2.tga", kOther, kOther},
        {"img5.tga", kOther, kOther},
        {"img0002.tga", kOther, kOther},
        {"img002.xcf", kOther, kOther},
        {"img002.PNG", kOther, kOther},
        {"Img9.JPEG", kOther, kOther},
        {"IMG7.tga", kOther, kOther},
        {"img0.pam", kOther, kOther},
        {"img00?2.tga", kOther, kOther},
        // Characters that do not show do not hide a name: a zero-width space
        // and a C1 control between the letters and the digits.
        {"img\xe2\x80\x8b"
         "002.tga",
         kOther, kOther},
        {"img\xc2\x9b"
         "5.png",
         kOther, kOther},
        // POSIX keeps spaces and dots at a name's end, Windows drops them
        // when a file is made.
        {"img002.tga ", kOther, kRead},
        {"img002.tga.", kOther, kRead},
        {"img002.tga. .", kOther, kRead},
        {"img002.png  ", kOther, kRead},
        // Found on Windows, whose names ignore case, when no entry of the
        // exact name is there.
        {"IMG003.TGA", kOther, kRead},
        {"img003.Tga", kOther, kRead},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(why_unread(c.name, NameSystem::posix), c.posix) << c.name;
        EXPECT_EQ(why_unread(c.name, NameSystem::windows), c.windows) << c.name;
    }
}

TEST(UnreadPictureName, TakesEachPictureExtensionInAnyCase) {
    const char* const endings[] = {
        ".tga", ".png", ".bmp", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".webp", ".psd", ".xcf",
        ".kra", ".ora", ".pdn", ".dds", ".ppm",  ".pgm", ".pnm", ".pam",  ".JPG",  ".Png", ".TIFF",
    };
    for (const char* ending : endings) {
        const std::string name = std::string("img1") + ending;
        EXPECT_TRUE(looks_like_saved_picture(name, NameSystem::posix)) << name;
        EXPECT_TRUE(looks_like_saved_picture(name, NameSystem::windows)) << name;
    }
}

// The notes as "name: reason" lines, in their order.
std::vector<std::string> described(const std::vector<UnreadName>& names) {
    std::vector<std::string> lines;
    for (const UnreadName& unread : names) {
        const char* why = "";
        switch (unread.why) {
            case Unread::other_name:
                why = "other name";
                break;
            case Unread::no_picture:
                why = "no picture";
                break;
            case Unread::case_variants:
                why = "case variants";
                break;
        }
        lines.push_back(unread.name + ": " + why);
    }
    return lines;
}

// Which of the case variants of a name Windows reads, and how the notes of
// every kind come in one byte order.
TEST(UnreadPictureNames, CaseVariantsAreReadOnlyAloneAndNamedBesideTheExactNameOrEachOther) {
    struct Case {
        std::vector<FolderEntry> entries;
        std::int32_t pictures;
        std::int32_t number;  // whose name is read or not
        std::vector<std::string> posix;
        std::vector<std::string> windows;
        bool read_on_windows;
    };
    const Case cases[] = {
        {{{"IMG002.TGA"}}, kSixPictures, 2, {"IMG002.TGA: other name"}, {}, true},
        {{{"IMG002.TGA"}, {"img002.tga"}},
         kSixPictures,
         2,
         {"IMG002.TGA: other name"},
         {"IMG002.TGA: other name"},
         true},
        // Two in other capitals and none exact: neither is read on Windows.
        {{{"Img004.tga"}, {"IMG004.TGA"}},
         kSixPictures,
         4,
         {"IMG004.TGA: other name", "Img004.tga: other name"},
         {"IMG004.TGA: case variants", "Img004.tga: case variants"},
         false},
        {{{"img004.tga"}, {"Img004.tga"}, {"IMG004.TGA"}},
         kSixPictures,
         4,
         {"IMG004.TGA: other name", "Img004.tga: other name"},
         {"IMG004.TGA: other name", "Img004.tga: other name"},
         true},
        // An entry of the exact name is there also when it is a folder; a
        // folder in other capitals is no second file, and is never named.
        {{{"IMG002.TGA"}, {"img002.tga", true}},
         kSixPictures,
         2,
         {"IMG002.TGA: other name"},
         {"IMG002.TGA: other name"},
         true},
        {{{"Img004.tga"}, {"IMG004.TGA", true}},
         kSixPictures,
         4,
         {"Img004.tga: other name"},
         {},
         true},
        // Another number's exact name does not count.
        {{{"IMG002.TGA"}, {"img003.tga"}}, kSixPictures, 2, {"IMG002.TGA: other name"}, {}, true},
        // Names past the last picture: beside 8 pictures, also in other
        // capitals, which on Windows opening the name would find; not when
        // the archive holds no picture, nor when every name has one, nor
        // for a folder.
        {{{"img008.tga"}, {"img020.tga", true}, {"Img030.tga"}},
         8,
         8,
         {"Img030.tga: other name", "img008.tga: no picture"},
         {"Img030.tga: no picture", "img008.tga: no picture"},
         true},
        {{{"img008.tga"}}, 0, 8, {}, {}, true},
        {{{"img008.tga"}}, kImageNameCycle, 8, {}, {}, true},
        // Every kind in one byte order; folders are never named.
        {{{"img9.png"},
          {"img1.png", true},
          {"Img005.tga"},
          {"Copy of img2.tga"},
          {"img020.tga"},
          {"IMG005.TGA"},
          {"IMG8.png"}},
         8,
         5,
         {"Copy of img2.tga: other name", "IMG005.TGA: other name", "IMG8.png: other name",
          "Img005.tga: other name", "img020.tga: no picture", "img9.png: other name"},
         {"Copy of img2.tga: other name", "IMG005.TGA: case variants", "IMG8.png: other name",
          "Img005.tga: case variants", "img020.tga: no picture", "img9.png: other name"},
         false},
    };
    for (const Case& c : cases) {
        const std::string what = c.entries.front().name + " and " +
                                 std::to_string(c.entries.size() - 1) + " more, " +
                                 std::to_string(c.pictures) + " pictures";
        EXPECT_EQ(described(unread_picture_names(c.entries, NameSystem::posix, c.pictures)),
                  c.posix)
            << what;
        EXPECT_EQ(described(unread_picture_names(c.entries, NameSystem::windows, c.pictures)),
                  c.windows)
            << what;
        FolderPictures pictures;
        for (const FolderEntry& entry : c.entries) {
            add_folder_entry(pictures, entry.name, entry.folder, NameSystem::windows);
        }
        EXPECT_TRUE(name_is_read(pictures, NameSystem::posix, c.number)) << what;
        EXPECT_EQ(name_is_read(pictures, NameSystem::windows, c.number), c.read_on_windows) << what;
        // The same name past a cycle of names.
        EXPECT_EQ(name_is_read(pictures, NameSystem::windows, c.number + kImageNameCycle),
                  c.read_on_windows)
            << what;
    }
}

// Names as Windows lists them, in UTF-16: printed with one '?' for each
// character outside printable ASCII, which does not hide the name.
TEST(UnreadPictureNames, TakesUtf16Names) {
    FolderPictures pictures;
    add_folder_entry(pictures,
                     std::wstring_view(L"img\x200B"
                                       L"002.tga"),
                     false, NameSystem::windows);
    add_folder_entry(pictures, std::wstring_view(L"IMG003.TGA"), false, NameSystem::windows);
    add_folder_entry(pictures, std::wstring_view(L"Img003.tga"), false, NameSystem::windows);
    EXPECT_EQ(described(unread_picture_names(pictures, NameSystem::windows, kSixPictures)),
              (std::vector<std::string>{"IMG003.TGA: case variants", "Img003.tga: case variants",
                                        "img?002.tga: other name"}));
    EXPECT_FALSE(name_is_read(pictures, NameSystem::windows, 3));
}

}  // namespace
}  // namespace rs::test
