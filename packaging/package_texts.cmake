# The texts that each package carries beside the programs and README.txt:
# LICENSE.txt, the project's licence, and NOTICES.txt, what the statically
# linked programs contain, with the versions of the libraries on the
# building machine and their licences' texts as that machine has them. Both
# with the system's line ends (CR LF for Windows).

# The versions, as the compiler that builds the programs sees them.
file(WRITE ${PROJECT_BINARY_DIR}/library_versions.cpp "#include <cstddef>\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++ ${PROJECT_BINARY_DIR}/library_versions.cpp
                OUTPUT_VARIABLE macros ERROR_QUIET)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -v ERROR_VARIABLE compiler_says OUTPUT_QUIET)
function(rs_macro_version variable)
  set(parts "")
  foreach(macro IN LISTS ARGN)
    if(macros MATCHES "#define ${macro} ([0-9]+)")
      list(APPEND parts ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(JOIN parts "." version)
  if(version STREQUAL "")
    set(version "(version unknown)")
  endif()
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()
rs_macro_version(RS_GLIBC_VERSION __GLIBC__ __GLIBC_MINOR__)
rs_macro_version(RS_MINGW_VERSION __MINGW64_VERSION_MAJOR __MINGW64_VERSION_MINOR
                 __MINGW64_VERSION_BUGFIX)
# The C++ library and the GCC runtime are those of the GCC release (for
# clang, of the GCC release whose C++ library it uses). Debian's MinGW-w64
# compiler calls itself 12-win32 and 12.0.0, so where the compiler comes
# from a Debian package, that package's version names the release.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(RS_GCC_VERSION "${CMAKE_CXX_COMPILER_VERSION}")
else()
  rs_macro_version(RS_GCC_VERSION _GLIBCXX_RELEASE)
endif()
set(RS_BUILT_WITH "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
find_program(RS_DPKG_QUERY dpkg-query)
if(RS_DPKG_QUERY)
  file(REAL_PATH "${CMAKE_CXX_COMPILER}" compiler)
  execute_process(COMMAND ${RS_DPKG_QUERY} -S "${compiler}" OUTPUT_VARIABLE owner
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(owner MATCHES "^([^:, ]+)(:[a-z0-9]+)?: ")
    set(package "${CMAKE_MATCH_1}")
    execute_process(COMMAND ${RS_DPKG_QUERY} -W "-f=\${Version}" "${package}"
                    OUTPUT_VARIABLE package_version ERROR_QUIET)
    if(package_version MATCHES "^([0-9]+:)?([0-9.]+)-")
      set(RS_BUILT_WITH "${RS_BUILT_WITH}, Debian's ${package} ${package_version}")
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(RS_GCC_VERSION "${CMAKE_MATCH_2}")
      endif()
    endif()
  endif()
endif()
set(RS_BUILT_WITH "${RS_BUILT_WITH}, for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}")

# Each licence text that the notices must carry: its title and the files
# that hold it on a Debian machine.
if(WIN32)
  set(system windows)
  set(licence_texts "The MinGW-w64 runtime's notices=/usr/share/doc/mingw-w64-common/copyright")
  # A compiler of the posix thread model links winpthreads as well.
  set(RS_WINPTHREADS_NOTICE "")
  if(compiler_says MATCHES "Thread model: posix")
    set(RS_WINPTHREADS_NOTICE "
- winpthreads, MinGW-w64's POSIX threads library, under the MIT licence.
")
  endif()
else()
  set(system linux)
  set(licence_texts "GNU Lesser General Public License, version 2.1=/usr/share/common-licenses/LGPL-2.1")
endif()

set(title "${PROJECT_NAME} ${PROJECT_VERSION} for ${CMAKE_SYSTEM_NAME}: what the programs contain")
string(LENGTH "${title}" length)
string(REPEAT "=" ${length} rule)
file(READ ${CMAKE_CURRENT_LIST_DIR}/notices-${system}.txt.in notices)
string(CONFIGURE "${title}\n${rule}\n\n${notices}" notices @ONLY)
list(REMOVE_DUPLICATES licence_texts)
foreach(entry IN LISTS licence_texts)
  string(REGEX MATCH "^([^=]*)=(.*)$" matched "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(file "${CMAKE_MATCH_2}")
  string(APPEND notices "\n\n${name}\n")
  if(EXISTS "${file}")
    file(READ "${file}" text)
    string(REPLACE "\r" "" text "${text}")
    string(APPEND notices "(as ${file} on the building machine holds it)\n\n${text}")
  else()
    string(APPEND notices "(the building machine holds no ${file}: see the source named above)\n")
  endif()
endforeach()
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REPLACE "\r" "" licence "${licence}")
if(WIN32)
  string(REPLACE "\n" "\r\n" notices "${notices}")
  string(REPLACE "\n" "\r\n" licence "${licence}")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/NOTICES.txt "${notices}")
file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.txt "${licence}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/notices-${system}.txt.in)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_BINARY_DIR}/NOTICES.txt DESTINATION .)
