// SPDX-License-Identifier: MIT
// How the tools print a name that the system holds: every character outside
// printable ASCII as one '?', and, as a person reads it, without them.
#include "tool_run/printed_name.h"

#include <gtest/gtest.h>

namespace rs::test {
namespace {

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

TEST(VisibleFileName, LeavesOutEveryCharacterOutsidePrintableAscii) {
    EXPECT_EQ(visible_file_name(std::string_view("img\xe2\x80\x8b"
                                                 "002.tga")),
              "img002.tga");  // zero-width space
    EXPECT_EQ(visible_file_name(std::string_view("im\tg\xc3\xa9\xff 2.tga")), "img 2.tga");
    EXPECT_EQ(visible_file_name(std::wstring_view(L"img\x200B"
                                                  L"002.tga\xD83D\xDE00")),
              "img002.tga");
    EXPECT_EQ(visible_file_name(std::string_view("Copy of img002.tga")), "Copy of img002.tga");
}

}  // namespace
}  // namespace rs::test
