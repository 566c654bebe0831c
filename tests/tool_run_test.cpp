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
    struct Case {
        const char* path;
        std::optional<std::size_t> posix;
        std::optional<std::size_t> windows;
    };
    const Case cases[] = {
        {"QV7_rs.bin", 0, 0},
        {"game/QV7_rs.bin", 5, 5},
        {"/home/me/My Game/QV7_rs.bin", 17, 17},
        {"/QV7_rs.bin", 1, 1},
        {"C:\\Games\\My Game\\QV7_rs.bin", kNot, 17},
        {"C:QV7_rs.bin", kNot, 2},
        {"\\\\server\\share\\QV7_rs.bin", kNot, 15},
        {"game\\qv7_RS.BIN", kNot, 5},
        {"game/qv7_rs.bin", kNot, 5},
        {"game/QV7_rs.bin/", kNot, kNot},
        {"game/QV7_rs.bin.bak", kNot, kNot},
        {"game/img002.tga", kNot, kNot},
        {"game/xQV7_rs.bin", kNot, kNot},
        {"", kNot, kNot},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.path;
        const std::wstring units(bytes.begin(), bytes.end());
        EXPECT_EQ(archive_path_folder({bytes, {}}, NameSystem::posix), c.posix) << c.path;
        EXPECT_EQ(archive_path_folder({bytes, {}}, NameSystem::windows), c.windows) << c.path;
        EXPECT_EQ(archive_path_folder({{}, units}, NameSystem::windows), c.windows) << c.path;
    }
    // A letter outside ASCII before the name, in UTF-16.
    EXPECT_EQ(archive_path_folder({{}, L"Spi\x00E9le\\QV7_rs.bin"}, NameSystem::windows), 7u);
    EXPECT_EQ(archive_path_folder({{}, L"QV7_rs.b\x00EDn"}, NameSystem::windows), kNot);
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
