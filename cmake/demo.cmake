# SPDX-License-Identifier: MIT
# The edit cycle on the sample archive, in a folder of its own:
# make the archive, keep a copy, extract, mark one picture, inject, compare,
# and extract again so that the changed picture can be opened.
file(REMOVE_RECURSE "${DEMO_DIR}")
file(MAKE_DIRECTORY "${DEMO_DIR}")

function(step)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${DEMO_DIR}"
                  COMMAND_ECHO STDOUT RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the step above failed (${result})")
  endif()
endfunction()

# The archive's name and that of the third picture's file, as the tools make them.
execute_process(COMMAND "${SAMPLE_ARCHIVE}" names 2 OUTPUT_VARIABLE names COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "archive=([^\n]+)" found "${names}")
set(archive "${CMAKE_MATCH_1}")
string(REGEX MATCH "image=([^\n]+)" found "${names}")
set(marked "${CMAKE_MATCH_1}")
get_filename_component(stem "${archive}" NAME_WLE)
get_filename_component(extension "${archive}" LAST_EXT)
set(original "${stem}.original${extension}")

step("${SAMPLE_ARCHIVE}" make "${archive}")
file(COPY_FILE "${DEMO_DIR}/${archive}" "${DEMO_DIR}/${original}")
step("${RS_EXTRACT}")
step("${SAMPLE_ARCHIVE}" mark "${marked}")
step("${RS_INJECT}")
step("${SAMPLE_ARCHIVE}" compare "${original}" "${archive}")
step("${RS_EXTRACT}")
message("The pictures are in ${DEMO_DIR}: ${marked} now carries a white cross.")
