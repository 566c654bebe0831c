# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, so
# that the code is built and run with 32-bit pointers and sizes. Linked
# statically; an x86-64 Linux machine runs the programs and the tests as they
# are.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
