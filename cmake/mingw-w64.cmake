# SPDX-License-Identifier: MIT
# Cross-compiles the tools for 64-bit Windows with MinGW-w64. The programs
# are linked statically, so the .exe files need no DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The test programs run under wine with the address space laid out without
# randomisation where setarch may do that: Debian's wine64 has no preloader,
# and a randomised heap at the page wine maps for every program now and then
# stops one from starting ("failed to map the shared user data").
execute_process(COMMAND setarch -R true RESULT_VARIABLE no_randomisation OUTPUT_QUIET ERROR_QUIET)
if(no_randomisation EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR setarch -R wine)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
