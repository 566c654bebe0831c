# Renders the user guide, docs/guide.md, as a package's README.txt for one
# platform:
#
#   cmake -DGUIDE=docs/guide.md -DPLATFORM=windows|linux -DOUTPUT=README.txt -P render_guide.cmake
#
# The guide is one text for every platform. A part that belongs to one
# platform only stands between two marker lines, which Markdown viewers hide:
#
#   <!-- windows -->
#   ...
#   <!-- end -->
#
# (`<!-- linux -->` likewise; the markers may be indented to stay inside a
# list item.) The rendering keeps the common text and the parts for PLATFORM,
# drops the other parts and the markers, drops pictures (a text file cannot
# show them, and the packages carry none), writes the few typographic
# characters in plain ASCII so that any text viewer shows them, and ends each
# line with CR LF for Windows and LF elsewhere.
cmake_minimum_required(VERSION 3.21)
foreach(variable GUIDE PLATFORM OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "render_guide.cmake needs -D${variable}=...")
  endif()
endforeach()
set(platforms windows linux)
if(NOT PLATFORM IN_LIST platforms)
  message(FATAL_ERROR "PLATFORM is ${PLATFORM}; it must be one of: ${platforms}")
endif()
if(PLATFORM STREQUAL "windows")
  set(line_end "\r\n")
else()
  set(line_end "\n")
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
  string(APPEND rendered "${line}${line_end}")
endwhile()
if(NOT block STREQUAL "")
  message(FATAL_ERROR "${GUIDE}: the part marked <!-- ${block} --> has no <!-- end -->")
endif()

file(WRITE "${OUTPUT}" "${rendered}")
