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

step("${SAMPLE_ARCHIVE}" make QV7_rs.bin)
file(COPY_FILE "${DEMO_DIR}/QV7_rs.bin" "${DEMO_DIR}/QV7_rs.original.bin")
step("${RS_EXTRACT}")
step("${SAMPLE_ARCHIVE}" mark img002.tga)
step("${RS_INJECT}")
step("${SAMPLE_ARCHIVE}" compare QV7_rs.original.bin QV7_rs.bin)
step("${RS_EXTRACT}")
message("The pictures are in ${DEMO_DIR}: img002.tga now carries a white cross.")
