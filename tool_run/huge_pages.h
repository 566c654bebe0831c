// SPDX-License-Identifier: MIT
// The huge page that ask_for_huge_pages (platform.h) asks for, as the build
// sets it for the system and the processor (tool_run/CMakeLists.txt).
#pragma once

#include <cstddef>

namespace rs {

// The page of the level above the plain pages, where the system gives them
// to a program that asks: 2 MiB on x86 Linux, for 32-bit programs too, and
// 1 MiB on s390x. 0 where nothing is asked for.
inline constexpr std::size_t kHugePageSize = RS_HUGE_PAGE_SIZE;

// The alignment of a buffer for ask_for_huge_pages: one huge page, which
// the program's loader then places it at.
inline constexpr std::size_t kHugePageAlignment =
    kHugePageSize != 0 ? kHugePageSize : alignof(std::max_align_t);

}  // namespace rs
