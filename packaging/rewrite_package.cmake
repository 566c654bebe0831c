# SPDX-License-Identifier: MIT
# Run by cpack once it has packed (CPACK_POST_BUILD_SCRIPTS), before it copies
# each package into the build folder and writes its checksum: writes each
# package again from the folder cpack packed, with write_package.py, which
# leaves out everything of the builder's (owners, modes, times, order).
if(NOT CPACK_RS_PYTHON)
  message(FATAL_ERROR "Python 3 writes the packages, and the build found none")
endif()
set(top "")
if(CPACK_INCLUDE_TOPLEVEL_DIRECTORY)
  get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND "${CPACK_RS_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/write_package.py"
            "${CPACK_TEMPORARY_DIRECTORY}" "${package}" "$ENV{SOURCE_DATE_EPOCH}" ${top}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "write_package.py could not write ${package}")
  endif()
endforeach()
