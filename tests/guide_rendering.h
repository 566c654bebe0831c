// SPDX-License-Identifier: MIT
// The guide rendered for a platform as the build renders it, for the tests
// that are given the rendering's paths (tests/CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace rs::test {

struct RenderedGuide {
    std::string markdown;  // the platform's Markdown, from which pandoc makes the text
    std::string text;      // README.txt
};

// The guide rendered for one platform ("linux" or "windows") by
// cmake/render_guide.cmake, as the build renders it.
inline RenderedGuide render_guide(const std::string& platform) {
    const WorkDir dir;
    const std::string command =
        shell_quoted(CMAKE_COMMAND_PATH) + " -DGUIDE=" + shell_quoted(GUIDE_PATH) +
        " -DPLATFORM=" + platform + " -DPANDOC=" + shell_quoted(PANDOC_PATH) +
        " -DOUTPUT=README.txt -DMARKDOWN=guide.md -P " + shell_quoted(RENDER_GUIDE_SCRIPT);
    const WorkDir::Run run = dir.run(command);
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    const Bytes markdown = read_file(dir / "guide.md");
    const Bytes text = read_file(dir / "README.txt");
    return {std::string(markdown.begin(), markdown.end()), std::string(text.begin(), text.end())};
}

}  // namespace rs::test
