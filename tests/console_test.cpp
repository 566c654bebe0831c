// SPDX-License-Identifier: MIT
// Both tools in a terminal, and the console calls as wine answers them. A
// terminal stays open when the tool ends, so the tool must not wait for
// Enter there: the key would be taken from the next command the person types.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace rs::test {
namespace {

// The text a terminal shows, without its control sequences (wine's console
// draws with them, even moving the cursor for a space) and carriage returns.
std::string shown_text(const std::string& output) {
    std::string shown;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            i += 2;
            while (i < output.size() && (output[i] < 0x40 || output[i] > 0x7E)) {
                ++i;
            }
        } else if (output[i] != '\r') {
            shown += output[i];
        }
    }
    return shown;
}

// Runs `command` in the folder with a pseudo-terminal as its standard input
// and output, as in a terminal window; the exit code is the command's.
WorkDir::Run in_a_terminal(const WorkDir& dir, const std::string& command) {
    WorkDir::Run run = dir.run("script -qec " + shell_quoted(command) + " /dev/null");
    run.output = shown_text(run.output);
    return run;
}

TEST(Terminal, ToolEndsWithoutWaitingForEnter) {
    if (!on_path("script")) {
        GTEST_SKIP() << "needs script (util-linux) for a pseudo-terminal";
    }
    const WorkDir dir;
    for (const std::string& tool : {kExtract, kInject}) {
        // A tool that waits ends by the time limit, with its exit code 124.
        const WorkDir::Run run = in_a_terminal(dir, "timeout 20 " + tool);
        EXPECT_EQ(run.exit_code, 1) << tool << " showed\n" << run.output;
        EXPECT_NE(run.output.find("ERROR:"), std::string::npos) << tool << " showed\n"
                                                                << run.output;
        EXPECT_EQ(run.output.find("Press"), std::string::npos) << tool << " showed\n" << run.output;
    }
}

// What the Windows form of the platform layer learns, through a probe built
// from it, in the places where wine starts a program without a window.
TEST(WineConsole, TerminalConsoleCountsItsProcessesAndHasNoWindowThatShows) {
    const std::string probe = CONSOLE_PROBE_EXE;
    if (probe.empty() || !on_path("wine") || !on_path("script")) {
        if (std::getenv("RS_REQUIRE_EDITORS") != nullptr) {
            FAIL() << "wine, script or MinGW-w64 is missing, and RS_REQUIRE_EDITORS is set";
        }
        GTEST_SKIP() << "needs wine, script and the probe, built with MinGW-w64";
    }
    // How many processes share the console: none, the probe alone, or more
    // (cmd and what wine adds: the number is wine's own affair).
    enum class Sharing { no_console, alone, shared };
    struct Case {
        const char* how;
        bool in_a_terminal;
        std::string command;
        Sharing sharing;
        std::string facts;  // the rest of console_probe.txt's line
    };
    const std::string wine = "WINEDEBUG=-all,err+all timeout 60 " + kWine;
    const Case cases[] = {
        {"alone in a terminal", true, wine + shell_quoted(probe), Sharing::alone,
         "wine=1 visible=0 input=1 output=1"},
        {"from cmd in a terminal", true, wine + "cmd /c " + shell_quoted(probe), Sharing::shared,
         "wine=1 visible=0 input=1 output=1"},
        {"with no terminal at all", false, wine + shell_quoted(probe), Sharing::no_console,
         "wine=1 visible=0 input=0 output=0"},
    };
    for (const Case& c : cases) {
        const WorkDir dir;
        const WorkDir::Run run =
            c.in_a_terminal ? in_a_terminal(dir, c.command) : dir.run(c.command);
        ASSERT_EQ(run.exit_code, 0) << c.how << ":\n" << run.output << run.errors;
        const Bytes bytes = read_file(dir / "console_probe.txt");
        const std::string line(bytes.begin(), bytes.end());
        int processes = -1;
        int facts_at = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "processes=%d %n", &processes, &facts_at), 1) << line;
        EXPECT_EQ(line.substr(static_cast<std::size_t>(facts_at)), c.facts + "\n") << c.how;
        switch (c.sharing) {
            case Sharing::no_console:
                EXPECT_EQ(processes, 0) << c.how;
                break;
            case Sharing::alone:
                EXPECT_EQ(processes, 1) << c.how;
                break;
            case Sharing::shared:
                EXPECT_GT(processes, 1) << c.how;
                break;
        }
    }
}

}  // namespace
}  // namespace rs::test
