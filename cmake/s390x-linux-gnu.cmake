# Cross-compiles for 64-bit big-endian Linux (IBM Z) with Debian's
# g++-s390x-linux-gnu, so that the byte-order helpers' big-endian branches are
# built and run. Linked statically, qemu-s390x runs the programs and the tests
# without a root folder of s390x libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Called by name: the machine need not have qemu registered with binfmt_misc.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
