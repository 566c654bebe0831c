// When a tool waits for Enter before its window closes, and what the
// platform layer says of a console where there is none.
#include "tool_run/tool_run.h"

#include <gtest/gtest.h>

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

// Where no console counts its processes or has a window, nothing may look
// like a window of the tool's own. (Under wine: console_test.cpp.)
TEST(ConsoleFacts, PosixHasNoConsoleToCount) {
    EXPECT_EQ(console_process_count(), 0);
    EXPECT_FALSE(runs_under_wine());
    EXPECT_FALSE(console_window_is_visible());
}

}  // namespace
}  // namespace rs::test
