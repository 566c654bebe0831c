# SPDX-License-Identifier: MIT
# scan_instructions' check that its plain loop, which states the record rule
# again on purpose, finds the records that the library finds: on the sample
# archive and on every benchmark workload, made in FOLDER.
#
#   cmake -DSCAN_INSTRUCTIONS=... -DBENCH_WORKLOAD=... -DSAMPLE_ARCHIVE=...
#         -DFOLDER=... -P scan_agreement.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")

function(agrees_on archive)
  execute_process(COMMAND "${SCAN_INSTRUCTIONS}" "${archive}" RESULT_VARIABLE failed
                  OUTPUT_VARIABLE said)
  if(failed)
    message(FATAL_ERROR "${archive}: ${said}")
  endif()
  message(STATUS "${archive}: ${said}")
endfunction()

execute_process(COMMAND "${SAMPLE_ARCHIVE}" make "${FOLDER}/sample" OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
agrees_on("${FOLDER}/sample")

execute_process(COMMAND "${BENCH_WORKLOAD}" names OUTPUT_VARIABLE names
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" names "${names}")
string(REPLACE "\n" ";" names "${names}")
foreach(name IN LISTS names)
  execute_process(COMMAND "${BENCH_WORKLOAD}" ${name} "${FOLDER}/${name}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  agrees_on("${FOLDER}/${name}")
endforeach()
