// SPDX-License-Identifier: MIT
// What Linux has beyond POSIX, beside platform_posix.cpp: huge pages for a
// buffer that asks for them.
#include <sys/mman.h>

#include <algorithm>

#include "tool_run/huge_pages.h"
#include "tool_run/platform.h"

namespace rs {

static_assert(kHugePageSize != 0,
              "the build compiles this file only where huge pages are asked for");

void ask_for_huge_pages(void* buffer, std::size_t size, std::int64_t coming) {
    const auto half_filled = static_cast<std::size_t>(std::clamp<std::int64_t>(
                                 coming, 0, static_cast<std::int64_t>(size))) +
                             kHugePageSize / 2;
    const std::size_t pages = std::min(half_filled, size) / kHugePageSize;
    // Its outcome changes nothing: refused, the pages stay as the system's
    // setting makes them.
    if (pages != 0) {
        madvise(buffer, pages * kHugePageSize, MADV_HUGEPAGE);
    } else {
        madvise(buffer, size, MADV_NOHUGEPAGE);
    }
}

}  // namespace rs
