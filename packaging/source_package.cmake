# SPDX-License-Identifier: MIT
# Writes the source package of the commit that a checkout is at (target
# source_package; `cmake --workflow --preset source`):
#
#   cmake -DSOURCE_DIR=<checkout> -DOUTPUT_DIR=<folder> -DNAME=rs_tools-<version>-source
#         -DPYTHON=<python3> -P source_package.cmake
#
# gives OUTPUT_DIR/NAME.tar.gz and its checksum file, NAME.tar.gz.sha256. It
# unpacks into NAME/, with the commit's tracked files as `git archive` gives
# them (nothing untracked, no uncommitted change, no build folder) and
# COMMIT.txt, the record of the commit, its time and SOURCE_DATE_EPOCH,
# which a build of it reads in place of git (commit.cmake). write_package.py
# writes it as it writes the binary packages, every member with the time
# SOURCE_DATE_EPOCH, so that the same commit gives the same bytes anywhere.
cmake_minimum_required(VERSION 3.25)
foreach(variable SOURCE_DIR OUTPUT_DIR NAME PYTHON)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "source_package.cmake needs -D${variable}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/commit.cmake)

if(NOT EXISTS "${SOURCE_DIR}/.git")
  message(FATAL_ERROR "${SOURCE_DIR} is no git checkout: a source package is made from a "
                      "commit of one.")
endif()
rs_read_commit("${SOURCE_DIR}")
if(NOT RS_COMMIT_SOURCE STREQUAL "git")
  message(FATAL_ERROR "The commit of ${SOURCE_DIR} is unknown (see above): no source package.")
endif()
if(RS_COMMIT MATCHES "-modified$")
  message(WARNING "${SOURCE_DIR} has uncommitted changes to tracked files: the source package "
                  "holds commit ${RS_COMMIT_FULL} as it was committed, without them.")
endif()
rs_source_date_epoch(epoch)

set(staging "${OUTPUT_DIR}/_source_package")
set(tree "${staging}/${NAME}")
set(package "${OUTPUT_DIR}/${NAME}.tar.gz")
file(REMOVE_RECURSE "${staging}")
file(MAKE_DIRECTORY "${tree}")
# The files as committed, whatever the checkout's settings would convert.
execute_process(COMMAND "${RS_GIT}" -C "${SOURCE_DIR}" -c core.autocrlf=false -c core.eol=lf
                        archive --format=tar -o "${staging}/commit.tar" "${RS_COMMIT_FULL}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "git archive could not pack commit ${RS_COMMIT_FULL}")
endif()
file(ARCHIVE_EXTRACT INPUT "${staging}/commit.tar" DESTINATION "${tree}")
file(WRITE "${tree}/${RS_COMMIT_RECORD}"
"# The commit that this source package holds, which the build reads where
# there is no git checkout (packaging/commit.cmake).
commit=${RS_COMMIT_FULL}
commit_time=${RS_COMMIT_TIME}
date=${RS_COMMIT_DATE}
SOURCE_DATE_EPOCH=${epoch}
")
execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/write_package.py" "${tree}"
                        "${package}" "${epoch}" "${NAME}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "write_package.py could not write ${package}")
endif()
file(REMOVE_RECURSE "${staging}")
file(SHA256 "${package}" checksum)
file(WRITE "${package}.sha256" "${checksum}  ${NAME}.tar.gz\n")
message(STATUS "${package}: commit ${RS_COMMIT_FULL} of ${RS_COMMIT_DATE}, "
               "SOURCE_DATE_EPOCH ${epoch}")
