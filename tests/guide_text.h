// SPDX-License-Identifier: MIT
// The guide's text as the tests read it: its lines and its fenced code
// blocks, which hold every command it shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace rs::test {

struct CodeBlock {
    std::string language;  // the word after the opening fence: sh, bat, python
    std::vector<std::string> lines;
};

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

inline std::string without_indent(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first);
}

// The fenced code blocks of a Markdown text, their lines without the
// indentation of the fence (a block inside a list item is indented).
inline std::vector<CodeBlock> code_blocks(const std::string& markdown) {
    std::vector<CodeBlock> blocks;
    bool inside = false;
    std::size_t indent = 0;
    for (const std::string& line : lines_of(markdown)) {
        const std::string text = without_indent(line);
        if (text.rfind("```", 0) == 0) {
            if (!inside) {
                blocks.push_back({text.substr(3), {}});
                indent = line.size() - text.size();
            }
            inside = !inside;
        } else if (inside) {
            blocks.back().lines.push_back(line.substr(std::min(indent, line.size())));
        }
    }
    EXPECT_FALSE(inside) << "a code block without its closing fence";
    return blocks;
}

}  // namespace rs::test
