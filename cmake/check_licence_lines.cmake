# SPDX-License-Identifier: MIT
# Every source file of ours names its licence in one of its first two lines
# (the second after a "#!" line), as SPDX-License-Identifier: MIT, so that a
# file taken out of the project still says under which terms it came.
#
#   cmake -DSOURCE_DIR=. -P check_licence_lines.cmake
cmake_minimum_required(VERSION 3.21)
file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.c" "${SOURCE_DIR}/*.cmake"
     "${SOURCE_DIR}/*CMakeLists.txt" "${SOURCE_DIR}/*.py" "${SOURCE_DIR}/*.sh"
     "${SOURCE_DIR}/*.lua" "${SOURCE_DIR}/*.h.in" "${SOURCE_DIR}/*.rc.in")
list(APPEND sources .ci/run)
list(FILTER sources EXCLUDE REGEX "^build/")
list(SORT sources)
set(missing "")
foreach(source IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${source}" head LIMIT_COUNT 2)
  if(NOT head MATCHES "SPDX-License-Identifier: MIT")
    list(APPEND missing ${source})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "these files do not name their licence in their first two lines "
                      "(SPDX-License-Identifier: MIT):\n  ${missing}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files name their licence")
