# SPDX-License-Identifier: MIT
# clang-format's dry run over every C and C++ source in FOLDERS, as
# .clang-format says they are to be laid out: any file that it would change
# fails the check, with the place it names.
#
#   cmake -DCLANG_FORMAT=/usr/bin/clang-format -DSOURCE_DIR=. "-DFOLDERS=a;b"
#         -P check_formatting.cmake
cmake_minimum_required(VERSION 3.21)
set(sources "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE found LIST_DIRECTORIES false
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.c")
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "clang-format would lay these out otherwise: run clang-format -i on them")
endif()
list(LENGTH sources count)
message(STATUS "${count} files laid out as .clang-format says")
