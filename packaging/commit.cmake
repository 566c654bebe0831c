# SPDX-License-Identifier: MIT
# Which commit a build is of, read when configuring (and by the source
# package's script, source_package.cmake):
#
#   rs_read_commit(<source dir>)
#
# sets, in the caller's scope:
#   RS_COMMIT              the short hash (12 digits), "-modified" added when
#                          tracked files differ from the commit; "unknown"
#                          where neither git nor a record can tell
#   RS_COMMIT_FULL         the whole hash, or "unknown"
#   RS_COMMIT_DATE         the commit's day, YYYY-MM-DD in UTC, or "unknown"
#   RS_COMMIT_TIME         the commit's time, seconds since 1970, or empty
#   RS_COMMIT_EPOCH        the SOURCE_DATE_EPOCH that the sources name: the
#                          record's, or the commit's time; or empty
#   RS_COMMIT_SOURCE       where these came from: "git", the record's name, or "none"
#   RS_COMMIT_GIT_FILES    the files of the checkout whose change means another
#                          commit (HEAD, its branch, the index)
#
# A git checkout (a .git in the source folder itself) is asked through git.
# Only tracked files count as changes: build folders and other untracked
# files are not asked about (`git status --untracked-files=no`). A source
# package has no .git; its record, COMMIT.txt, written by
# source_package.cmake, names the commit instead. Where git cannot be asked
# (not installed, or refusing a checkout of another owner), or neither is
# there, configuring says so: a build that names no commit is never silent.
#
# The hash is cut to 12 digits rather than git's own abbreviation, whose
# length grows with the objects of a clone: every clone names a commit alike.

set(RS_COMMIT_RECORD "COMMIT.txt")
set(RS_COMMIT_HASH_DIGITS 12)

function(rs_read_commit source_dir)
  set(commit "unknown")
  set(full "unknown")
  set(date "unknown")
  set(time "")
  set(epoch "")
  set(origin "none")
  set(git_files "")
  if(EXISTS "${source_dir}/.git")
    find_program(RS_GIT git)
    if(NOT RS_GIT)
      message(WARNING "${source_dir} is a git checkout, but git is not installed: the build "
                      "cannot tell which commit it is of, and names none (\"unknown\").")
    else()
      execute_process(COMMAND "${RS_GIT}" -C "${source_dir}" log -1 --format=%H%n%ct
                      OUTPUT_VARIABLE said ERROR_VARIABLE refusal RESULT_VARIABLE failed
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
      if(failed OR NOT said MATCHES "^([0-9a-f]+)\n([0-9]+)$")
        message(WARNING "git cannot tell which commit ${source_dir} is of, so the build names "
                        "none (\"unknown\"). git says:\n${refusal}")
      else()
        set(full "${CMAKE_MATCH_1}")
        set(time "${CMAKE_MATCH_2}")
        string(SUBSTRING "${full}" 0 ${RS_COMMIT_HASH_DIGITS} commit)
        set(origin "git")
        # Tracked files alone, compared by content (a file touched but not
        # changed does not count); the index is left unwritten, since the
        # build configures again when it changes.
        execute_process(COMMAND "${RS_GIT}" -C "${source_dir}" --no-optional-locks status
                                --porcelain --untracked-files=no --ignore-submodules
                        OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_VARIABLE refusal)
        if(failed)
          message(WARNING "git cannot tell whether ${source_dir} holds uncommitted changes; "
                          "the build says it does. git says:\n${refusal}")
          set(changes "unknown")
        endif()
        if(NOT changes STREQUAL "")
          string(APPEND commit "-modified")
        endif()
        foreach(name IN ITEMS HEAD index)
          execute_process(COMMAND "${RS_GIT}" -C "${source_dir}" rev-parse --path-format=absolute
                                  --git-path ${name}
                          OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
          list(APPEND git_files "${path}")
        endforeach()
        execute_process(COMMAND "${RS_GIT}" -C "${source_dir}" symbolic-ref -q HEAD
                        OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT branch STREQUAL "")
          execute_process(COMMAND "${RS_GIT}" -C "${source_dir}" rev-parse --path-format=absolute
                                  --git-path ${branch} --git-path packed-refs
                          OUTPUT_VARIABLE paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
          string(REPLACE "\n" ";" paths "${paths}")
          list(APPEND git_files ${paths})
        endif()
        list(FILTER git_files EXCLUDE REGEX "^$")
        set(existing "")
        foreach(path IN LISTS git_files)
          if(EXISTS "${path}")
            list(APPEND existing "${path}")
          endif()
        endforeach()
        set(git_files "${existing}")
      endif()
    endif()
  elseif(EXISTS "${source_dir}/${RS_COMMIT_RECORD}")
    file(STRINGS "${source_dir}/${RS_COMMIT_RECORD}" record REGEX "^[A-Za-z_]+=")
    foreach(line IN LISTS record)
      if(line MATCHES "^commit=([0-9a-f]+)$")
        set(full "${CMAKE_MATCH_1}")
        string(SUBSTRING "${full}" 0 ${RS_COMMIT_HASH_DIGITS} commit)
      elseif(line MATCHES "^commit_time=([0-9]+)$")
        set(time "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^SOURCE_DATE_EPOCH=([0-9]+)$")
        set(epoch "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(full STREQUAL "unknown" OR time STREQUAL "" OR epoch STREQUAL "")
      message(WARNING "${source_dir}/${RS_COMMIT_RECORD} lacks the commit, its time or "
                      "SOURCE_DATE_EPOCH: the build names no commit (\"unknown\").")
      set(commit "unknown")
      set(full "unknown")
      set(time "")
      set(epoch "")
    else()
      set(origin "${RS_COMMIT_RECORD}")
    endif()
  else()
    message(WARNING "${source_dir} is neither a git checkout nor a source package (no "
                    "${RS_COMMIT_RECORD}): the build cannot tell which commit it is of, and "
                    "names none (\"unknown\").")
  endif()
  if(NOT time STREQUAL "")
    rs_utc_time(date "${time}" "%Y-%m-%d")
    if(epoch STREQUAL "")
      set(epoch "${time}")
    endif()
  endif()
  set(RS_COMMIT "${commit}" PARENT_SCOPE)
  set(RS_COMMIT_FULL "${full}" PARENT_SCOPE)
  set(RS_COMMIT_DATE "${date}" PARENT_SCOPE)
  set(RS_COMMIT_TIME "${time}" PARENT_SCOPE)
  set(RS_COMMIT_EPOCH "${epoch}" PARENT_SCOPE)
  set(RS_COMMIT_SOURCE "${origin}" PARENT_SCOPE)
  set(RS_COMMIT_GIT_FILES "${git_files}" PARENT_SCOPE)
endfunction()

# A time (seconds since 1970) written in UTC: string(TIMESTAMP) writes
# SOURCE_DATE_EPOCH in place of the clock's time when the environment sets it.
function(rs_utc_time variable seconds format)
  set(caller_set FALSE)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(caller_set TRUE)
  endif()
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${seconds}")
  string(TIMESTAMP text "${format}" UTC)
  if(caller_set)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# The time that the packages give their members and the Windows programs'
# headers: SOURCE_DATE_EPOCH as the environment sets it when configuring,
# else the sources' (the record's, or the commit's time), else 2026-01-01
# for sources that name no commit.
function(rs_source_date_epoch variable)
  if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  elseif(NOT RS_COMMIT_EPOCH STREQUAL "")
    set(epoch "${RS_COMMIT_EPOCH}")
  else()
    set(epoch 1767225600)
  endif()
  set(${variable} "${epoch}" PARENT_SCOPE)
endfunction()
