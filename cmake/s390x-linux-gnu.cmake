# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit big-endian Linux (IBM Z) with Debian's
# g++-s390x-linux-gnu, so that the byte-order helpers' big-endian branches are
# built and run. Linked statically, qemu-s390x runs the programs and the tests
# without a root folder of s390x libraries.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
# Called by name: the machine need not have qemu registered with binfmt_misc.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
