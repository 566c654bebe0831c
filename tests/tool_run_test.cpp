// When a tool waits for Enter before its window closes.
#include "tool_run/tool_run.h"

#include <gtest/gtest.h>

namespace rs::test {
namespace {

TEST(WindowOfItsOwn, OnlyAConsoleThatHoldsTheToolAlone) {
    struct Case {
        bool input_is_console;
        bool output_is_console;
        int console_processes;
        bool waits;
    };
    const Case cases[] = {
        {true, true, 1, true},     // double-clicked in File Explorer
        {true, true, 2, false},    // typed into cmd or PowerShell
        {true, true, 3, false},    // from a script that cmd runs
        {true, true, 0, false},    // no count: POSIX, or the call failed
        {false, true, 1, false},   // input redirected or closed: nobody to press Enter
        {true, false, 1, false},   // output to a file or a pipe: nothing to read in the window
        {false, false, 1, false},  // a launcher with both redirected
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            runs_in_window_of_its_own(c.input_is_console, c.output_is_console, c.console_processes),
            c.waits)
            << c.input_is_console << c.output_is_console << c.console_processes;
    }
}

}  // namespace
}  // namespace rs::test
