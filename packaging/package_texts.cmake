# SPDX-License-Identifier: MIT
# The texts that each package and each installation carry beside the
# programs and README.txt, written when configuring:
#   LICENSE.txt          the project's licence
#   NOTICES.txt          what the programs hold of other libraries, or load,
#                        as this build links them (statically or not), with
#                        the licence texts from packaging/licenses/
#   BUILDINFO.txt        the commit and every tool and library of the build
#   rs_tools.spdx.json   the same as an SPDX 2.3 document (sbom.cmake)
# All with the system's line ends (CR LF for Windows) but the SBOM. No
# licence is read from the building machine: the texts are the sources'.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)

set(rs_width 76)

# TEXT broken at spaces into lines of at most rs_width characters (a longer
# word keeps its own line); the first line begins with FIRST, every other
# one with INDENT.
function(rs_wrap variable first text indent)
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE " " ";" words "${text}")
  set(wrapped "")
  set(line "${first}")
  foreach(word IN LISTS words)
    if(line STREQUAL "${first}")
      set(candidate "${line}${word}")
    else()
      set(candidate "${line} ${word}")
    endif()
    string(LENGTH "${candidate}" length)
    if(length GREATER rs_width AND NOT line STREQUAL "${first}" AND NOT word STREQUAL "")
      string(APPEND wrapped "${line}\n")
      set(line "${indent}${word}")
    else()
      set(line "${candidate}")
    endif()
  endforeach()
  string(APPEND wrapped "${line}")
  string(REPLACE "${semicolon}" ";" wrapped "${wrapped}")
  set(${variable} "${wrapped}" PARENT_SCOPE)
endfunction()

# The programs of ARGN in words: "rs_extract", "rs_extract and rs_inject".
function(rs_program_words variable)
  set(names "")
  foreach(program IN LISTS ARGN)
    list(APPEND names "${program}${RS_PROGRAM_SUFFIX}")
  endforeach()
  list(JOIN names " and " words)
  set(${variable} "${words}" PARENT_SCOPE)
endfunction()

# A title and the line of '=' or '-' below it.
function(rs_heading variable title character)
  string(LENGTH "${title}" length)
  string(REPEAT "${character}" ${length} rule)
  set(${variable} "${title}\n${rule}\n" PARENT_SCOPE)
endfunction()

# NOTICES.txt
rs_program_words(rs_all_programs ${rs_programs})
set(rs_licence_titles
    "LGPL-2.1.txt=The GNU Lesser General Public License, version 2.1"
    "glibc-notices.txt=The GNU C Library's notices"
    "GPL-3.0.txt=The GNU General Public License, version 3"
    "GCC-exception-3.1.txt=The GCC Runtime Library Exception, version 3.1"
    "mingw-w64-notices.txt=The MinGW-w64 runtime's notices")
if(rs_static_programs STREQUAL rs_programs)
  set(rs_form "The programs are linked statically: each holds parts of these libraries,")
else()
  set(rs_form "The programs are linked dynamically: they load the libraries that the system \
provides when they start, and hold parts of these libraries only where said,")
endif()
rs_wrap(notices "" "${rs_all_programs} are under the MIT licence (LICENSE.txt). This build is of \
${RS_COMMIT_WORDS} (BUILDINFO.txt names the tools that made it). ${rs_form} in the versions of \
the machine that built them:" "")
string(APPEND notices "\n")
set(rs_texts "")
foreach(id IN LISTS RS_COMPONENTS)
  set(paragraph "${RS_${id}_NAME} ${RS_${id}_VERSION}")
  if(NOT RS_${id}_DEB_PACKAGE STREQUAL "")
    string(APPEND paragraph " (Debian's package ${RS_${id}_DEB_PACKAGE} ${RS_${id}_DEB_VERSION})")
  endif()
  string(APPEND paragraph ": ${RS_${id}_ABOUT}.")
  rs_program_words(inside ${RS_${id}_INSIDE})
  rs_program_words(loading ${RS_${id}_LOADING})
  list(LENGTH RS_${id}_LOADING loaders)
  if(loaders EQUAL 1)
    set(load "loads")
  else()
    set(load "load")
  endif()
  if(loading STREQUAL "")
    string(APPEND paragraph " Inside ${inside}.")
  elseif(inside STREQUAL "")
    string(APPEND paragraph " Not inside the programs: ${loading} ${load} it from the system \
(${RS_${id}_SHARED}).")
  else()
    string(APPEND paragraph " Inside ${inside}; ${loading} ${load} it from the system \
(${RS_${id}_SHARED}).")
  endif()
  if(id STREQUAL "libgcc" AND NOT loading STREQUAL "")
    string(APPEND paragraph " Its start-up parts are inside every program that GCC links.")
  endif()
  string(APPEND paragraph " Its source: ${RS_${id}_HOME} (release ${RS_${id}_VERSION})")
  if(NOT RS_${id}_DEB_SOURCE STREQUAL "")
    string(REPLACE "+" "%2B" escaped "${RS_${id}_DEB_SOURCE_VERSION}")
    string(REPLACE ":" "%3A" escaped "${escaped}")
    string(APPEND paragraph ", and Debian's source package ${RS_${id}_DEB_SOURCE} \
${RS_${id}_DEB_SOURCE_VERSION}, which this build linked: \
https://snapshot.debian.org/package/${RS_${id}_DEB_SOURCE}/${escaped}/")
  endif()
  string(APPEND paragraph ".")
  rs_wrap(paragraph "- " "${paragraph}" "  ")
  string(APPEND notices "\n${paragraph}\n")
  # The GNU C Library inside: its licence lets whoever has the programs
  # link them with another version of it, from rs_tools' own source.
  if(id STREQUAL "glibc" AND NOT inside STREQUAL "")
    rs_wrap(offer "  " "To relink the programs with a changed GNU C Library, as that licence \
allows: the complete source of ${PROJECT_NAME} ${RS_VERSION_FULL} is offered as \
${RS_SOURCE_PACKAGE}, from the same place as this package; built as its README.md says (preset \
`linux`), against your GNU C Library, it gives these two programs linked with it." "  ")
    string(APPEND notices "${offer}\n")
  endif()
  if(NOT inside STREQUAL "")
    list(APPEND rs_texts ${RS_${id}_TEXTS})
  endif()
endforeach()
list(REMOVE_DUPLICATES rs_texts)
if(rs_texts)
  string(APPEND notices "\nThe licence texts of the libraries inside the programs follow.\n")
endif()
foreach(text_file IN LISTS rs_texts)
  foreach(entry IN LISTS rs_licence_titles)
    if(entry MATCHES "^${text_file}=(.*)$")
      set(title "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  rs_heading(heading "${title}" "-")
  file(READ ${CMAKE_CURRENT_LIST_DIR}/licenses/${text_file} text)
  string(REPLACE "\r" "" text "${text}")
  string(APPEND notices "\n\n${heading}(packaging/licenses/${text_file} of the sources)\n\n${text}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_CURRENT_LIST_DIR}/licenses/${text_file})
endforeach()
rs_heading(title
  "${PROJECT_NAME} ${RS_VERSION_FULL} for ${CMAKE_SYSTEM_NAME}: what the programs contain" "=")
set(notices "${title}\n${notices}")

# BUILDINFO.txt
# "label:" and the value in a column of their own; an empty label continues
# the line above.
function(rs_info_line variable label value)
  if(label STREQUAL "")
    set(start "")
  else()
    set(start "${label}:")
  endif()
  string(LENGTH "${start}" length)
  math(EXPR pad "24 - ${length}")
  if(pad LESS 1)
    set(pad 1)
  endif()
  string(REPEAT " " ${pad} spaces)
  string(REPEAT " " 24 indent)
  rs_wrap(line "${start}${spaces}" "${value}" "${indent}")
  set(${variable} "${line}\n" PARENT_SCOPE)
endfunction()
function(rs_debian_words variable id)
  set(words "")
  if(NOT RS_${id}_DEB_PACKAGE STREQUAL "")
    set(words "Debian's package ${RS_${id}_DEB_PACKAGE} ${RS_${id}_DEB_VERSION}")
    if(NOT RS_${id}_DEB_ARCH STREQUAL "")
      string(APPEND words " (${RS_${id}_DEB_ARCH})")
    endif()
  endif()
  set(${variable} "${words}" PARENT_SCOPE)
endfunction()
string(TOUPPER "${CMAKE_BUILD_TYPE}" rs_build_type)
rs_heading(buildinfo "${PROJECT_NAME} ${RS_VERSION_FULL} for ${CMAKE_SYSTEM_NAME} \
${CMAKE_SYSTEM_PROCESSOR}: how it was built" "=")
string(APPEND buildinfo "\n")
rs_info_line(line "Version" "${PROJECT_VERSION}")
string(APPEND buildinfo "${line}")
if(RS_COMMIT STREQUAL "unknown")
  rs_info_line(line "Commit" "unknown (neither a git checkout nor a source package)")
else()
  set(value "${RS_COMMIT_FULL} of ${RS_COMMIT_DATE}")
  if(RS_COMMIT MATCHES "-modified$")
    string(APPEND value ", with uncommitted changes")
  endif()
  rs_info_line(line "Commit" "${value}")
endif()
string(APPEND buildinfo "${line}")
rs_utc_time(rs_epoch_words "${RS_SOURCE_DATE_EPOCH}" "%Y-%m-%d %H:%M:%S UTC")
rs_info_line(line "SOURCE_DATE_EPOCH" "${RS_SOURCE_DATE_EPOCH} (${rs_epoch_words})")
string(APPEND buildinfo "${line}")
rs_info_line(line "Build type" "${CMAKE_BUILD_TYPE}")
string(APPEND buildinfo "${line}")
string(JOIN " " rs_compile_flags ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${rs_build_type}}
       ${rs_hardening_compile})
string(STRIP "${rs_compile_flags}" rs_compile_flags)
rs_info_line(line "Compile flags" "${rs_compile_flags}")
string(APPEND buildinfo "${line}")
foreach(program IN LISTS rs_programs)
  list(JOIN RS_LINK_OPTIONS_${program} " " flags)
  rs_info_line(line "Link flags (${program})" "${flags}")
  string(APPEND buildinfo "${line}")
endforeach()
string(APPEND buildinfo
       "\nThe tools, as each states its version, and the Debian package that holds it:\n")
foreach(id IN LISTS RS_TOOLS)
  rs_info_line(line "${RS_${id}_LABEL}" "${RS_${id}_STATES}")
  string(APPEND buildinfo "${line}")
  rs_debian_words(words ${id})
  if(NOT words STREQUAL "")
    rs_info_line(line "" "${words}")
    string(APPEND buildinfo "${line}")
  endif()
endforeach()
string(APPEND buildinfo "\nThe libraries linked, as their headers state the release:\n")
foreach(id IN LISTS RS_COMPONENTS)
  rs_info_line(line "${RS_${id}_SPDX_NAME}" "${RS_${id}_VERSION}")
  string(APPEND buildinfo "${line}")
  rs_debian_words(words ${id})
  if(NOT words STREQUAL "")
    rs_info_line(line "" "${words}")
    string(APPEND buildinfo "${line}")
  endif()
endforeach()
rs_wrap(check "" "To check this package: with these versions installed, unpack ${RS_SOURCE_PACKAGE} \
(or check out the commit), build the package as the source's README.md says (\"Packages\"), and \
compare its checksum with this package's." "")
string(APPEND buildinfo "\n${check}\n")

file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REPLACE "\r" "" licence "${licence}")
if(WIN32)
  foreach(text IN ITEMS notices buildinfo licence)
    string(REPLACE "\n" "\r\n" ${text} "${${text}}")
  endforeach()
endif()
# A file written only when its text changes, so that configuring again
# leaves the build's files as they were.
function(rs_write_text path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()
rs_write_text(${PROJECT_BINARY_DIR}/NOTICES.txt "${notices}")
rs_write_text(${PROJECT_BINARY_DIR}/BUILDINFO.txt "${buildinfo}")
rs_write_text(${PROJECT_BINARY_DIR}/LICENSE.txt "${licence}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)

include(${CMAKE_CURRENT_LIST_DIR}/sbom.cmake)
set(RS_PACKAGE_TEXTS ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_BINARY_DIR}/NOTICES.txt
    ${PROJECT_BINARY_DIR}/BUILDINFO.txt ${PROJECT_BINARY_DIR}/${RS_SBOM_NAME})
