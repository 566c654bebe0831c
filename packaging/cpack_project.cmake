# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). Every build of
# a commit must give the same packages to the byte, so the packing takes its
# time from the commit, not from the clock: SOURCE_DATE_EPOCH, as the caller
# sets it, or else the commit's time when the sources are a git checkout,
# or else a fixed time. strip honours it for the time stamp of a Windows
# program, and write_package.py gives it to every member.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch 1767225600)  # 2026-01-01 00:00:00 UTC: sources that are no checkout
  find_program(git git)
  if(git)
    # The sources' own checkout, not one that merely holds their folder.
    execute_process(COMMAND "${git}" -C "${CPACK_RS_SOURCE_DIR}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND EXISTS "${top}" AND EXISTS "${CPACK_RS_SOURCE_DIR}")
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${CPACK_RS_SOURCE_DIR}" sources)
      if(top STREQUAL sources)
        execute_process(COMMAND "${git}" -C "${sources}" log -1 --format=%ct
                        OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed AND commit_time MATCHES "^[0-9]+$")
          set(epoch "${commit_time}")
        endif()
      endif()
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
# Nothing of the packing depends on the time zone; this keeps it so for the
# tools that cpack runs.
set(ENV{TZ} UTC)
