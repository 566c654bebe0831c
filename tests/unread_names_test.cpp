// Which names rs_inject names as pictures it does not read, on a system that
// compares names as they are (Linux) and on one that ignores case (Windows).
#include "rs_inject/unread_names.h"

#include <gtest/gtest.h>

namespace rs::test {
namespace {

TEST(UnreadPictureName, IsASavedPictureThatNoTemplateNameFinds) {
    struct Case {
        const char* name;
        bool linux_note;
        bool windows_note;
    };
    const Case cases[] = {
        // Read, or no picture of the tool's.
        {"img002.tga", false, false},
        {"img500.tga", false, false},
        {"img002.TGA.bak", false, false},
        {"img002.tga~", false, false},
        {"image002.png", false, false},
        {"my_img002.png", false, false},
        {"img.png", false, false},
        {"imgx002.png", false, false},
        {"img002", false, false},
        {"img002.txt", false, false},
        // Saved under another name.
        {"img002.png", true, true},
        {"img002 copy.tga", true, true},
        {"img5.tga", true, true},
        {"img0002.tga", true, true},
        {"img002.xcf", true, true},
        {"img002.PNG", true, true},
        {"Img9.JPEG", true, true},
        {"img0.pam", true, true},
        // Found on Windows, whose names ignore case.
        {"IMG003.TGA", true, false},
        {"img003.Tga", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_unread_picture_name(c.name, LetterCase::significant), c.linux_note) << c.name;
        EXPECT_EQ(is_unread_picture_name(c.name, LetterCase::ignored), c.windows_note) << c.name;
    }
}

TEST(UnreadPictureName, TakesEveryPictureExtension) {
    for (const std::string_view extension : kPictureExtensions) {
        const std::string name = "img1" + std::string(extension);
        EXPECT_TRUE(is_unread_picture_name(name, LetterCase::ignored)) << name;
    }
}

}  // namespace
}  // namespace rs::test
