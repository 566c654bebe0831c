// Which names rs_inject names as pictures it does not read, on a system that
// compares names as they are (POSIX) and on one that ignores case (Windows),
// and how those names are printed.
#include "rs_inject/unread_names.h"

#include <gtest/gtest.h>

namespace rs::test {
namespace {

bool named(std::string_view name, NameSystem system) {
    return unread_picture_names({{std::string(name), false}}, system).size() == 1;
}

TEST(UnreadPictureName, IsASavedPictureThatNoTemplateNameFinds) {
    struct Case {
        const char* name;
        bool posix_note;
        bool windows_note;
    };
    const Case cases[] = {
        // Read, or no picture of the tool's.
        {"img002.tga", false, false},
        {"img500.tga", false, false},
        {"img002.TGA.bak", false, false},
        {"img002.tga~", false, false},
        {"img002.tga.txt", false, false},
        {"image002.png", false, false},
        {"img.png", false, false},
        {"imgx002.png", false, false},
        {"img002", false, false},
        {"img002.txt", false, false},
        {"img002.png_", false, false},
        {"img", false, false},
        {"", false, false},
        // Saved under another name.
        {"img002.png", true, true},
        {"img002 copy.tga", true, true},
        {"Copy of img002.tga", true, true},
        {"edited_img002.png", true, true},
        {"my_img002.png", true, true},
        {"imgx_img2.tga", true, true},
        {"img5.tga", true, true},
        {"img0002.tga", true, true},
        {"img002.xcf", true, true},
        {"img002.PNG", true, true},
        {"Img9.JPEG", true, true},
        {"IMG7.tga", true, true},
        {"img0.pam", true, true},
        {"img00?2.tga", true, true},
        // POSIX keeps spaces and dots at a name's end, Windows drops them
        // when a file is made.
        {"img002.tga ", true, false},
        {"img002.tga.", true, false},
        {"img002.tga. .", true, false},
        {"img002.png  ", true, false},
        // Found on Windows, whose names ignore case, when no entry of the
        // exact name is there.
        {"IMG003.TGA", true, false},
        {"img003.Tga", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(named(c.name, NameSystem::posix), c.posix_note) << c.name;
        EXPECT_EQ(named(c.name, NameSystem::windows), c.windows_note) << c.name;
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

TEST(UnreadPictureNames, NamesACaseVariantOnWindowsOnlyBesideTheExactName) {
    struct Case {
        std::vector<FolderEntry> entries;
        std::vector<std::string> posix;
        std::vector<std::string> windows;
    };
    const Case cases[] = {
        {{{"IMG002.TGA"}}, {"IMG002.TGA"}, {}},
        {{{"IMG002.TGA"}, {"img002.tga"}}, {"IMG002.TGA"}, {"IMG002.TGA"}},
        {{{"img002.tga"}, {"Img002.tga"}, {"IMG002.TGA"}},
         {"IMG002.TGA", "Img002.tga"},
         {"IMG002.TGA", "Img002.tga"}},
        // An entry of the exact name is there also when it is a folder.
        {{{"IMG002.TGA"}, {"img002.tga", true}}, {"IMG002.TGA"}, {"IMG002.TGA"}},
        // Another number's exact name does not count.
        {{{"IMG002.TGA"}, {"img003.tga"}}, {"IMG002.TGA"}, {}},
        // Folders are never named; the rest in byte order.
        {{{"img9.png"}, {"img1.png", true}, {"Copy of img2.tga"}, {"IMG8.png"}},
         {"Copy of img2.tga", "IMG8.png", "img9.png"},
         {"Copy of img2.tga", "IMG8.png", "img9.png"}},
    };
    for (const Case& c : cases) {
        const std::string what =
            c.entries.front().name + " and " + std::to_string(c.entries.size() - 1) + " more";
        EXPECT_EQ(unread_picture_names(c.entries, NameSystem::posix), c.posix) << what;
        EXPECT_EQ(unread_picture_names(c.entries, NameSystem::windows), c.windows) << what;
    }
}

TEST(PrintedFileName, ShowsPrintableAsciiAndOneMarkForEachOtherCharacter) {
    struct Case {
        std::string_view bytes;
        const char* printed;
    };
    const Case cases[] = {
        {"Copy of img002.tga", "Copy of img002.tga"},
        {"~!{|}", "~!{|}"},
        {"img\n002\t.tga\x1b\x7f", "img?002?.tga??"},
        {"img00\xe2\x80\x8b"
         "2.tga",
         "img00?2.tga"},                                     // zero-width space
        {"img002\xe2\x80\xae.agt", "img002?.agt"},           // right-to-left override
        {"img002\xc2\x9b.tga", "img002?.tga"},               // C1 control, as UTF-8
        {"img002\x9b.tga", "img002?.tga"},                   // a lone C1 byte
        {"\xc3\xa9\xf0\x9f\x98\x80img2.tga", "??img2.tga"},  // two and four bytes
        {"\xff\xfe img2.tga", "?? img2.tga"},
        {"\xe2\x80.tga", "??.tga"},    // a sequence cut short
        {"\xc0\xaf", "??"},            // an overlong '/'
        {"\xed\xa0\x80", "???"},       // a surrogate's bytes
        {"\xf4\x90\x80\x80", "????"},  // past U+10FFFF
        {"\xf0\x9f\x98", "???"},
        {"\xc3", "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printed_file_name(c.bytes), c.printed) << c.printed;
    }
}

TEST(PrintedFileName, ShowsOneMarkForEachUtf16Character) {
    struct Case {
        std::wstring_view units;
        const char* printed;
    };
    const Case cases[] = {
        {L"Copy of img002.tga", "Copy of img002.tga"},
        {L"img00\x200B"
         L"2.tga",
         "img00?2.tga"},
        {L"img002\x009B.tga", "img002?.tga"},
        {L"\xFFFD\x00E9\x007F", "???"},
        {L"\xD83D\xDE00img2.tga", "?img2.tga"},  // a surrogate pair
        {L"\xDE00\xD83D.tga", "??.tga"},         // halves in the wrong order
        {L"img2\xD83D", "img2?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printed_file_name(c.units), c.printed) << c.printed;
    }
}

}  // namespace
}  // namespace rs::test
