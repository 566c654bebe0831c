# SPDX-License-Identifier: MIT
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). Every build of
# a commit must give the same packages to the byte, so the packing takes its
# time from the commit, not from the clock: SOURCE_DATE_EPOCH as configuring
# settled it (packaging/commit.cmake), which BUILDINFO.txt records. strip
# honours it for the time stamp of a Windows program, and write_package.py
# gives it to every member.
if(CPACK_SOURCE_INSTALLED_DIRECTORIES OR CPACK_INSTALLED_DIRECTORIES)
  # cpack's own source package would pack the build folder too.
  message(FATAL_ERROR "The source package is made by `cmake --workflow --preset source` "
                      "(the commit's tracked files), not by cpack's package_source.")
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "" AND
   NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "${CPACK_RS_SOURCE_DATE_EPOCH}")
  message(WARNING "SOURCE_DATE_EPOCH is $ENV{SOURCE_DATE_EPOCH} here but was "
                  "${CPACK_RS_SOURCE_DATE_EPOCH} when configuring: the package takes "
                  "${CPACK_RS_SOURCE_DATE_EPOCH}, which its BUILDINFO.txt names. Configure again "
                  "to change it.")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_RS_SOURCE_DATE_EPOCH}")
# Nothing of the packing depends on the time zone; this keeps it so for the
# tools that cpack runs.
set(ENV{TZ} UTC)
