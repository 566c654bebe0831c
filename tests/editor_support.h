// SPDX-License-Identifier: MIT
// What the round trips through image programs share: finding a program,
// skipping or failing a test without it, and the sample archive's pictures.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_format/tga_image.h"
#include "test_support.h"

namespace rs::test {

// Debian's ImageMagick, not a wrapper of the same name earlier on the path.
inline std::string imagemagick() {
    return std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

// Pillow is installed for the system's Python.
inline const std::string kPython =
    std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";

inline bool available(const std::string& program) {
    if (program == "pillow") {
        return std::system((kPython + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0;
    }
    if (program == "imagemagick") {
        return on_path(imagemagick());
    }
    return on_path(program);
}

// Skips the test when `program` is missing, or fails it when the environment
// sets RS_REQUIRE_EDITORS (as CI does, where every program must be there).
#define REQUIRE_PROGRAM(program)                                                           \
    do {                                                                                   \
        if (!available(program)) {                                                         \
            if (std::getenv("RS_REQUIRE_EDITORS") != nullptr) {                            \
                FAIL() << (program) << " is not installed, and RS_REQUIRE_EDITORS is set"; \
            }                                                                              \
            GTEST_SKIP() << (program) << " is not installed";                              \
        }                                                                                  \
    } while (false)

// Sets `record` to the picture saved as `file`. The test asserts on the
// result, so that it stops where the archive has no such picture rather than
// go on with an empty record.
[[nodiscard]] inline testing::AssertionResult find_picture(const std::vector<Picture>& pictures,
                                                           const std::string& file,
                                                           ImageRecord& record) {
    for (const Picture& picture : pictures) {
        if (picture.file == file) {
            record = picture.record;
            return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure() << "the archive has no " << file;
}

// Where pixel (x, y), y counted from the top, starts in the archive.
inline std::size_t pixel_at(const ImageRecord& record, int x, int y) {
    return static_cast<std::size_t>(pixel_data_offset(record) +
                                    (y * record.width + x) * record.bytes_per_pixel);
}

// A test name from a case's description: its letters and digits, each word
// begun with a capital ("16 bit, top left" gives "16BitTopLeft").
inline std::string test_name(const char* what) {
    std::string name;
    bool word_start = true;
    for (const char* p = what; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) == 0) {
            word_start = true;
            continue;
        }
        name += static_cast<char>(word_start ? std::toupper(c) : c);
        word_start = std::isdigit(c) != 0;
    }
    return name;
}

}  // namespace rs::test
