// SPDX-License-Identifier: MIT
// When a tool waits for Enter before its window closes, and what the
// platform layer says of a console where there is none.
#include "tool_run/tool_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support.h"
#include "tool_run/platform.h"

namespace rs::test {
namespace {

// The situations a tool meets, with the facts as each system gives them
// (those under wine as measured; see console_test.cpp).
TEST(WindowOfItsOwn, WaitsWhereTheWindowWouldCloseUnread) {
    struct Case {
        const char* situation;
        ConsoleFacts facts;
        bool waits;
    };
    const Case cases[] = {
        {"double-clicked in File Explorer", {true, true, 1, false, true}, true},
        {"double-clicked, the console in Windows Terminal", {true, true, 1, false, false}, true},
        {"typed into cmd or PowerShell", {true, true, 2, false, true}, false},
        {"from a script that cmd runs", {true, true, 3, false, true}, false},
        {"double-clicked, its output to a file", {true, false, 1, false, true}, false},
        {"double-clicked, its input from a file", {false, true, 1, false, true}, false},
        {"wine, from a Linux terminal", {true, true, 1, true, false}, false},
        {"wine's cmd, from a Linux terminal", {true, true, 3, true, false}, false},
        {"wineconsole, or wine start /wait", {true, true, 1, true, true}, true},
        {"wine with its output to a pipe", {false, false, 0, true, false}, false},
        {"a POSIX terminal", {true, true, 0, false, false}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runs_in_window_of_its_own(c.facts), c.waits) << c.situation;
    }
}

// Which argument is the archive, dropped onto the program, and where its
// folder ends: the last component must be the archive's name, exactly on
// POSIX and in any capitals on Windows, where '\\' and a drive's ':' also
// end a folder. The same rule for bytes and for UTF-16 units.
TEST(ArchivePathFolder, IsThePathUpToTheArchivesName) {
    constexpr std::optional<std::size_t> kNot;
    const std::string archive = kArchiveFileName;
    // Every letter of the name in the other case.
    std::string other_capitals = archive;
    for (char& c : other_capitals) {
        c = c >= 'a' && c <= 'z'   ? static_cast<char>(c - 'a' + 'A')
            : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                   : c;
    }
    ASSERT_NE(other_capitals, archive);
    struct Case {
        std::string folder;  // the path up to the last component
        std::string last;
        std::optional<std::size_t> posix;  // the folder's length, when the last is the archive
        std::optional<std::size_t> windows;
    };
    const Case cases[] = {
        {"", archive, 0, 0},
        {"game/", archive, 5, 5},
        {"/home/me/My Game/", archive, 17, 17},
        {"/", archive, 1, 1},
        {"C:\\Games\\My Game\\", archive, kNot, 17},
        {"C:", archive, kNot, 2},
        {"\\\\server\\share\\", archive, kNot, 15},
        {"game\\", other_capitals, kNot, 5},
        {"game/", other_capitals, kNot, 5},
        {"game/", archive + "/", kNot, kNot},
        {"game/", archive + ".bak", kNot, kNot},
        {"game/", image_name(2), kNot, kNot},
        {"game/", "x" + archive, kNot, kNot},
        {"", "", kNot, kNot},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.folder + c.last;
        const std::wstring units(bytes.begin(), bytes.end());
        EXPECT_EQ(archive_path_folder({bytes, {}}, NameSystem::posix), c.posix) << bytes;
        EXPECT_EQ(archive_path_folder({bytes, {}}, NameSystem::windows), c.windows) << bytes;
        EXPECT_EQ(archive_path_folder({{}, units}, NameSystem::windows), c.windows) << bytes;
    }
    // A letter outside ASCII before the name, and in place of its last
    // letter, in UTF-16.
    const std::wstring wide(archive.begin(), archive.end());
    EXPECT_EQ(archive_path_folder({{}, L"Spi\x00E9le\\" + wide}, NameSystem::windows), 7u);
    EXPECT_EQ(
        archive_path_folder({{}, wide.substr(0, wide.size() - 1) + L"\x00ED"}, NameSystem::windows),
        kNot);
}

TEST(LoadFailureMessage, NamesTheArchiveAndWhyItWasNotLoaded) {
    const std::string archive = kArchiveFileName;
    EXPECT_EQ(load_failure_message(LoadOutcome::not_found), "ERROR: " + archive + " not found\n");
    EXPECT_EQ(load_failure_message(LoadOutcome::read_failed),
              "ERROR: " + archive + " could not be read\n");
    EXPECT_EQ(load_failure_message(LoadOutcome::not_opened),
              "ERROR: " + archive +
                  " could not be opened: another program may hold it, or this user may not read "
                  "it\n");
    EXPECT_STREQ(load_failure_message(LoadOutcome::loaded), "");
}

TEST(LongArchiveNote, SaysTheCapacityOnlyForALongerArchive) {
    EXPECT_STREQ(long_archive_note(0), "");
    EXPECT_STREQ(long_archive_note(kArchiveCapacity), "");
    EXPECT_EQ(long_archive_note(std::int64_t{kArchiveCapacity} + 1), long_note());
}

// Where no console counts its processes or has a window, nothing may look
// like a window of the tool's own. (Under wine: console_test.cpp.)
TEST(ConsoleFacts, PosixHasNoConsoleToCount) {
    EXPECT_EQ(console_process_count(), 0);
    EXPECT_FALSE(runs_under_wine());
    EXPECT_FALSE(console_window_is_visible());
}

}  // namespace
}  // namespace rs::test
