// SPDX-License-Identifier: MIT
// ask_for_huge_pages where nothing is asked for: on Windows, whose large
// pages need a privilege that a user does not have, and on systems or
// processors without a huge page size in the build (tool_run/CMakeLists.txt).
#include "tool_run/platform.h"

namespace rs {

void ask_for_huge_pages(void* buffer, std::size_t size, std::int64_t coming) {
    (void)buffer;
    (void)size;
    (void)coming;
}

}  // namespace rs
