# SPDX-License-Identifier: MIT
# Renders the user guide, docs/guide.md, as a package's README.txt for one
# platform:
#
#   cmake -DGUIDE=docs/guide.md -DPLATFORM=windows|linux -DPANDOC=/usr/bin/pandoc
#         -DOUTPUT=README.txt [-DMARKDOWN=guide-linux.md] ["-DFIRST_LINE=rs_tools 1.0.0"]
#         -P render_guide.cmake
#
# FIRST_LINE, when given, goes above the guide, with a blank line after it:
# the build names the package's version there.
# The guide is one text for every platform. A part that belongs to one
# platform only stands between two marker lines, which Markdown viewers hide:
#
#   <!-- windows -->
#   ...
#   <!-- end -->
#
# (`<!-- linux -->` likewise; the markers may be indented to stay inside a
# list item.) Inside a line, `<!-- windows -->text<!-- end -->` is a part for
# one platform, and a marker at the end of a line (a table row, say) makes the
# whole line one platform's. The rendering keeps the common text and the parts for PLATFORM,
# drops the other parts and the markers, drops pictures (a text file cannot
# show them, and the packages carry none) and writes the few typographic
# characters in plain ASCII; that Markdown is kept in MARKDOWN when it is
# given (the tests take the guide's commands from its code blocks). pandoc
# then makes plain text of it for any text viewer, Notepad included: lines of
# at most 78 characters (a code line keeps its length), tables with their
# cells wrapped to fit, headings underlined (guide_plain.lua). Each line ends
# with CR LF for Windows and LF elsewhere.
cmake_minimum_required(VERSION 3.21)
foreach(variable GUIDE PLATFORM PANDOC OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "render_guide.cmake needs -D${variable}=...")
  endif()
endforeach()
set(platforms windows linux)
if(NOT PLATFORM IN_LIST platforms)
  message(FATAL_ERROR "PLATFORM is ${PLATFORM}; it must be one of: ${platforms}")
endif()

file(READ "${GUIDE}" text)
string(REPLACE "\r" "" text "${text}")
if(NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()

# Each typographic character the guide uses, and its plain form.
set(plain_forms "…=..." "×=x" "–=-" "—=--" "‘='" "’='" "“=\"" "”=\"" "±=+/-")

set(rendered "")
set(block "")          # the platform of the marked part we are in, or empty
set(after_blank TRUE)  # no blank lines at the start, none twice in a row
set(line_number 0)
string(LENGTH "${text}" remaining)
while(remaining GREATER 0)
  string(FIND "${text}" "\n" end)
  string(SUBSTRING "${text}" 0 ${end} line)
  math(EXPR next "${end} + 1")
  string(SUBSTRING "${text}" ${next} -1 text)
  string(LENGTH "${text}" remaining)
  math(EXPR line_number "${line_number} + 1")

  if(line MATCHES "^[ ]*<!-- *([a-z]+) *-->[ ]*$")
    set(marker "${CMAKE_MATCH_1}")
    if(marker IN_LIST platforms AND block STREQUAL "")
      set(block "${marker}")
    elseif(marker STREQUAL "end" AND NOT block STREQUAL "")
      set(block "")
    else()
      message(FATAL_ERROR "${GUIDE}:${line_number}: unexpected marker <!-- ${marker} -->")
    endif()
    continue()
  endif()
  if(NOT block STREQUAL "" AND NOT block STREQUAL PLATFORM)
    continue()
  endif()
  # A line that ends in a marker belongs to that platform alone: a table row,
  # which marker lines would cut in two.
  if(line MATCHES "^(.*[^ ])[ ]*<!-- *([a-z]+) *-->[ ]*$" AND CMAKE_MATCH_2 IN_LIST platforms)
    if(NOT CMAKE_MATCH_2 STREQUAL PLATFORM)
      continue()
    endif()
    set(line "${CMAKE_MATCH_1}")
  endif()
  # A part of a line for one platform: <!-- windows -->text<!-- end -->, the
  # text without a "<".
  foreach(platform IN LISTS platforms)
    if(platform STREQUAL PLATFORM)
      string(REGEX REPLACE "<!-- *${platform} *-->([^<]*)<!-- *end *-->" "\\1" line "${line}")
    else()
      string(REGEX REPLACE "<!-- *${platform} *-->[^<]*<!-- *end *-->" "" line "${line}")
    endif()
  endforeach()
  if(line MATCHES "<!--")
    message(FATAL_ERROR "${GUIDE}:${line_number}: a marker that is not on a line of its own, "
                        "at the end of a line, or around a part of a line without \"<\"")
  endif()
  if(line MATCHES "^[ ]*!\\[[^]]*\\]\\([^)]*\\)[ ]*$")
    continue()
  endif()
  # A picture inside a line leaves its description.
  string(REGEX REPLACE "!\\[([^]]*)\\]\\([^)]*\\)" "\\1" line "${line}")
  foreach(pair IN LISTS plain_forms)
    string(FIND "${pair}" "=" split)
    string(SUBSTRING "${pair}" 0 ${split} fancy)
    math(EXPR split "${split} + 1")
    string(SUBSTRING "${pair}" ${split} -1 plain)
    string(REPLACE "${fancy}" "${plain}" line "${line}")
  endforeach()
  if(line MATCHES "[^ -~\t]")
    message(FATAL_ERROR "${GUIDE}:${line_number}: a character outside ASCII without a plain "
                        "form; add it to plain_forms in render_guide.cmake")
  endif()

  if(line MATCHES "^[ \t]*$")
    if(after_blank)
      continue()
    endif()
    set(line "")
    set(after_blank TRUE)
  else()
    set(after_blank FALSE)
  endif()
  string(APPEND rendered "${line}\n")
endwhile()
if(NOT block STREQUAL "")
  message(FATAL_ERROR "${GUIDE}: the part marked <!-- ${block} --> has no <!-- end -->")
endif()

if(NOT DEFINED MARKDOWN)
  set(MARKDOWN "${OUTPUT}.md")
endif()
file(WRITE "${MARKDOWN}" "${rendered}")

# pandoc's own Markdown, without "smart" quotes and dashes, which would bring
# back characters outside ASCII, and without raw TeX, which would take the
# "\Program" of "C:\Program Files" for a command and drop it.
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
execute_process(
  COMMAND "${PANDOC}" --from=markdown-smart-raw_tex --to=plain --columns=78 --eol=lf
          "--lua-filter=${here}/guide_plain.lua" "${MARKDOWN}"
  OUTPUT_VARIABLE plain
  ERROR_VARIABLE complaint
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "pandoc could not render ${GUIDE}: ${failed}\n${complaint}")
endif()
if(plain MATCHES "[^ -~\t\n]")
  message(FATAL_ERROR "pandoc wrote a character outside ASCII into ${OUTPUT}")
endif()
if(DEFINED FIRST_LINE)
  set(plain "${FIRST_LINE}\n\n${plain}")
endif()
if(PLATFORM STREQUAL "windows")
  string(REPLACE "\n" "\r\n" plain "${plain}")
endif()
file(WRITE "${OUTPUT}" "${plain}")
