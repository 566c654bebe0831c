# SPDX-License-Identifier: MIT
# What went into the programs and the packages, read from the tools
# themselves when configuring: each tool's version as it states it, and the
# Debian package (with its version) that holds it, where dpkg knows it. The
# notices, BUILDINFO.txt and the SBOM are written from these
# (package_texts.cmake, sbom.cmake).
#
# Sets RS_TOOLS, the tools (compiler, linker, ...), and RS_COMPONENTS, the
# libraries that the programs hold or load, each an id with variables
# RS_<id>_<field> (see rs_tool and rs_component below).

# The first line that a program prints when asked its version.
function(rs_first_line variable)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE said ERROR_VARIABLE complained
                  RESULT_VARIABLE failed)
  if(said STREQUAL "")
    set(said "${complained}")
  endif()
  string(STRIP "${said}" said)
  string(FIND "${said}" "\n" end)
  string(SUBSTRING "${said}" 0 ${end} line)
  string(STRIP "${line}" line)
  if(failed OR line STREQUAL "")
    set(line "(its version unknown)")
  endif()
  set(${variable} "${line}" PARENT_SCOPE)
endfunction()

# A file's own path, links resolved, by which dpkg knows it (or empty); a
# program named without its folder is looked for on the PATH.
function(rs_real_file variable file)
  set(path "")
  if(NOT file STREQUAL "" AND NOT IS_ABSOLUTE "${file}")
    find_program(found "${file}" NO_CACHE)
    if(found)
      set(file "${found}")
    endif()
  endif()
  if(IS_ABSOLUTE "${file}" AND EXISTS "${file}")
    file(REAL_PATH "${file}" path)
  endif()
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()

# The Debian packages of the files ARGN, asked of dpkg-query at once: for
# each file that a package holds, RS_DEB_<field>_<file id> with the fields
# PACKAGE, ARCH (empty for "all"), VERSION, SOURCE, SOURCE_VERSION.
function(rs_debian_packages)
  find_program(RS_DPKG_QUERY dpkg-query)
  if(NOT RS_DPKG_QUERY OR ARGC EQUAL 0)
    return()
  endif()
  execute_process(COMMAND ${RS_DPKG_QUERY} -S ${ARGN} OUTPUT_VARIABLE owners ERROR_QUIET)
  string(REPLACE "\n" ";" owners "${owners}")
  set(packages "")
  foreach(line IN LISTS owners)
    # "package[:arch]: /path"; a diverted file has lines of its own.
    if(line MATCHES "^([a-z0-9][a-z0-9+.-]*(:[a-z0-9]+)?): (/.*)$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_3}" file_id)
      set(owner_${file_id} "${CMAKE_MATCH_1}")
      list(APPEND packages "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(packages STREQUAL "")
    return()
  endif()
  list(REMOVE_DUPLICATES packages)
  set(format "\${binary:Package}|\${Package}|\${Architecture}|\${Version}")
  string(APPEND format "|\${source:Package}|\${source:Version}\n")
  execute_process(COMMAND ${RS_DPKG_QUERY} -W "-f=${format}" ${packages}
                  OUTPUT_VARIABLE described ERROR_QUIET)
  string(REPLACE "\n" ";" described "${described}")
  foreach(line IN LISTS described)
    if(line MATCHES "^([^|]+)\\|([^|]+)\\|([^|]*)\\|([^|]+)\\|([^|]+)\\|([^|]+)$")
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" package_id)
      set(name_${package_id} "${CMAKE_MATCH_2}")
      set(arch_${package_id} "${CMAKE_MATCH_3}")
      set(version_${package_id} "${CMAKE_MATCH_4}")
      set(source_${package_id} "${CMAKE_MATCH_5}")
      set(source_version_${package_id} "${CMAKE_MATCH_6}")
    endif()
  endforeach()
  foreach(file IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "${file}" file_id)
    if(DEFINED owner_${file_id})
      string(MAKE_C_IDENTIFIER "${owner_${file_id}}" package_id)
      if(DEFINED name_${package_id})
        set(arch "${arch_${package_id}}")
        if(arch STREQUAL "all")
          set(arch "")
        endif()
        set(RS_DEB_PACKAGE_${file_id} "${name_${package_id}}" PARENT_SCOPE)
        set(RS_DEB_ARCH_${file_id} "${arch}" PARENT_SCOPE)
        set(RS_DEB_VERSION_${file_id} "${version_${package_id}}" PARENT_SCOPE)
        set(RS_DEB_SOURCE_${file_id} "${source_${package_id}}" PARENT_SCOPE)
        set(RS_DEB_SOURCE_VERSION_${file_id} "${source_version_${package_id}}" PARENT_SCOPE)
      endif()
    endif()
  endforeach()
endfunction()

# The version macros of the compiler's C and C++ libraries.
file(WRITE ${PROJECT_BINARY_DIR}/library_versions.cpp "#include <cstddef>\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++
                        ${PROJECT_BINARY_DIR}/library_versions.cpp
                OUTPUT_VARIABLE rs_macros ERROR_QUIET)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -v ERROR_VARIABLE rs_compiler_says OUTPUT_QUIET)
function(rs_macro_version variable)
  set(parts "")
  foreach(macro IN LISTS ARGN)
    if(rs_macros MATCHES "#define ${macro} ([0-9]+)")
      list(APPEND parts ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(JOIN parts "." version)
  if(version STREQUAL "")
    set(version "(version unknown)")
  endif()
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()

# The file that the compiler links for a library (libc.a, libstdc++.a, ...).
function(rs_library_file variable name)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  rs_real_file(path "${path}")
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()

# How each program is linked: fully static (every library inside), or with
# the C++ library and the GCC runtime inside or loaded (-static-libstdc++,
# -static-libgcc), as its link options and the toolchain's flags say.
set(rs_programs rs_extract rs_inject)
foreach(program IN LISTS rs_programs)
  get_target_property(options ${program} LINK_OPTIONS)
  if(NOT options)
    set(options "")
  endif()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  separate_arguments(toolchain_flags NATIVE_COMMAND
                     "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${build_type}}")
  list(APPEND options ${toolchain_flags})
  set(RS_LINK_OPTIONS_${program} "${options}")
  set(static OFF)
  if("-static" IN_LIST options OR "-static-pie" IN_LIST options)
    set(static ON)
  endif()
  set(RS_STATIC_${program} ${static})
  foreach(part IN ITEMS libstdc++ libgcc)
    set(inside ${static})
    if("-static-${part}" IN_LIST options)
      set(inside ON)
    endif()
    set(RS_${part}_INSIDE_${program} ${inside})
  endforeach()
endforeach()
if(WIN32)
  set(RS_PROGRAM_SUFFIX ".exe")
else()
  set(RS_PROGRAM_SUFFIX "")
endif()

# A library that the programs hold or load:
#   rs_component(<id> NAME <name in the notices> SPDX_NAME <the SBOM's name>
#                VERSION <upstream release> FILE <the file linked>
#                LICENSE <SPDX expression> TEXTS <packaging/licenses/ files>
#                ABOUT <the licence, in words> HOME <the upstream source>
#                SHARED <the shared library loaded in its place>
#                INSIDE <programs that hold it>)
# Where dpkg knows FILE, its package and version are added (and VERSION
# taken from the package's version when not given).
set(RS_COMPONENTS "")
function(rs_component id)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SPDX_NAME;VERSION;FILE;LICENSE;ABOUT;HOME;SHARED"
                        "TEXTS;INSIDE")
  set(loading ${rs_programs})
  list(REMOVE_ITEM loading ${arg_INSIDE})
  foreach(field IN ITEMS NAME SPDX_NAME VERSION FILE LICENSE ABOUT HOME SHARED TEXTS INSIDE)
    set(RS_${id}_${field} "${arg_${field}}" PARENT_SCOPE)
  endforeach()
  set(RS_${id}_LOADING "${loading}" PARENT_SCOPE)
  set(RS_COMPONENTS ${RS_COMPONENTS} ${id} PARENT_SCOPE)
endfunction()

# The programs whose variable RS_<part>_INSIDE_<program> is on.
function(rs_programs_with variable part)
  set(found "")
  foreach(program IN LISTS rs_programs)
    if(RS_${part}_INSIDE_${program})
      list(APPEND found ${program})
    endif()
  endforeach()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

set(rs_static_programs "")
foreach(program IN LISTS rs_programs)
  if(RS_STATIC_${program})
    list(APPEND rs_static_programs ${program})
  endif()
endforeach()
rs_programs_with(rs_libstdcxx_inside libstdc++)
rs_programs_with(rs_libgcc_inside libgcc)

# The GCC release of the C++ library (for clang, of the GCC release whose
# library it uses).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(rs_gcc_release "${CMAKE_CXX_COMPILER_VERSION}")
else()
  rs_macro_version(rs_gcc_release _GLIBCXX_RELEASE)
endif()
set(rs_gcc_licence_words
    "under the GNU General Public License, version 3, with the GCC Runtime Library Exception, \
version 3.1 (GPL-3.0-or-later WITH GCC-exception-3.1), which lets programs compiled by GCC carry \
these parts under terms of their own choice")
set(rs_gcc_texts GPL-3.0.txt GCC-exception-3.1.txt)
if(WIN32)
  rs_library_file(file libmingwex.a)
  rs_macro_version(version __MINGW64_VERSION_MAJOR __MINGW64_VERSION_MINOR
                   __MINGW64_VERSION_BUGFIX)
  rs_component(mingw NAME "The MinGW-w64 runtime" SPDX_NAME "mingw-w64-runtime"
    VERSION "${version}" FILE "${file}"
    LICENSE "ZPL-2.1 AND LicenseRef-mingw-w64-notices" TEXTS mingw-w64-notices.txt
    ABOUT "the start-up code and the parts of the C runtime that are linked into a program: \
mostly under the Zope Public License 2.1 (ZPL-2.1), with parts in the public domain and parts \
under other permissive licences, as its notices list"
    HOME "https://www.mingw-w64.org/" INSIDE ${rs_programs})
  # A compiler of the posix thread model links winpthreads as well.
  if(rs_compiler_says MATCHES "Thread model: posix")
    rs_library_file(file libwinpthread.a)
    rs_component(winpthreads NAME "winpthreads, MinGW-w64's POSIX threads library,"
      SPDX_NAME "winpthreads" VERSION "${version}" FILE "${file}"
      LICENSE "MIT" TEXTS mingw-w64-notices.txt ABOUT "under the MIT licence"
      HOME "https://www.mingw-w64.org/" SHARED "libwinpthread-1.dll" INSIDE ${rs_static_programs})
  endif()
  set(rs_libstdcxx_shared libstdc++-6.dll)
  set(rs_libgcc_shared libgcc_s_seh-1.dll)
else()
  if(rs_static_programs)
    rs_library_file(file libc.a)
  else()
    rs_library_file(file libc.so)
  endif()
  rs_macro_version(version __GLIBC__ __GLIBC_MINOR__)
  rs_component(glibc NAME "The GNU C Library (glibc)" SPDX_NAME "glibc"
    VERSION "${version}" FILE "${file}"
    LICENSE "LGPL-2.1-or-later AND LicenseRef-glibc-notices" TEXTS LGPL-2.1.txt glibc-notices.txt
    ABOUT "under the GNU Lesser General Public License, version 2.1 or later \
(LGPL-2.1-or-later), with parts under the terms of its own notices"
    HOME "https://ftp.gnu.org/gnu/glibc/" SHARED "libc.so.6" INSIDE ${rs_static_programs})
  set(rs_libstdcxx_shared libstdc++.so.6)
  set(rs_libgcc_shared libgcc_s.so.1)
endif()
if(rs_libstdcxx_inside)
  rs_library_file(file libstdc++.a)
else()
  rs_library_file(file libstdc++.so)
endif()
rs_component(libstdcxx NAME "libstdc++, the GNU C++ library, from GCC" SPDX_NAME "libstdc++"
  VERSION "${rs_gcc_release}" FILE "${file}"
  LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1" TEXTS ${rs_gcc_texts}
  ABOUT "${rs_gcc_licence_words}" HOME "https://gcc.gnu.org/" SHARED "${rs_libstdcxx_shared}"
  INSIDE ${rs_libstdcxx_inside})
rs_library_file(file libgcc.a)
rs_component(libgcc NAME "libgcc, the GCC runtime, from GCC" SPDX_NAME "libgcc"
  VERSION "${rs_gcc_release}" FILE "${file}"
  LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1" TEXTS ${rs_gcc_texts}
  ABOUT "${rs_gcc_licence_words}" HOME "https://gcc.gnu.org/" SHARED "${rs_libgcc_shared}"
  INSIDE ${rs_libgcc_inside})
# MinGW-w64's gcc puts the stack protector's runtime in a library of its own.
if(WIN32 AND rs_hardening_link_needs MATCHES "-fstack-protector")
  rs_library_file(file libssp.a)
  rs_component(libssp NAME "libssp, the stack protector's runtime, from GCC" SPDX_NAME "libssp"
    VERSION "${rs_gcc_release}" FILE "${file}"
    LICENSE "GPL-3.0-or-later WITH GCC-exception-3.1" TEXTS ${rs_gcc_texts}
    ABOUT "${rs_gcc_licence_words}" HOME "https://gcc.gnu.org/" SHARED "libssp-0.dll"
    INSIDE ${rs_static_programs})
endif()

# The tools that built the programs and the packages:
#   rs_tool(<id> <label> <program> [<version argument>...])
set(RS_TOOLS "")
function(rs_tool id label program)
  set(arguments ${ARGN})
  if(NOT ARGN)
    set(arguments --version)
  endif()
  if(program STREQUAL "" OR program MATCHES "-NOTFOUND$")
    set(line "(none found)")
    set(file "")
  else()
    rs_first_line(line "${program}" ${arguments})
    rs_real_file(file "${program}")
    # A bare number (Ninja's answer) with the program's name before it.
    if(line MATCHES "^[0-9]")
      get_filename_component(name "${program}" NAME_WE)
      set(line "${name} ${line}")
    endif()
  endif()
  set(RS_${id}_LABEL "${label}" PARENT_SCOPE)
  set(RS_${id}_STATES "${line}" PARENT_SCOPE)
  set(RS_${id}_FILE "${file}" PARENT_SCOPE)
  set(RS_TOOLS ${RS_TOOLS} ${id} PARENT_SCOPE)
endfunction()

# The linker that the compiler runs, by its own answer.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=ld
                OUTPUT_VARIABLE rs_linker OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
rs_tool(compiler "Compiler" "${CMAKE_CXX_COMPILER}")
rs_tool(linker "Linker" "${rs_linker}")
rs_tool(strip "strip (cpack)" "${CMAKE_STRIP}")
if(WIN32)
  rs_tool(windres "Resource compiler" "${CMAKE_RC_COMPILER}")
endif()
rs_tool(cmake "CMake" "${CMAKE_COMMAND}")
rs_tool(build_tool "Build tool" "${CMAKE_MAKE_PROGRAM}")
rs_tool(pandoc "pandoc (README.txt)" "${RS_PANDOC}")
# Python writes the packages; its zlib compresses them. (No ';' in the
# code: it would split the argument.)
rs_tool(python "Python (the packages)" "${Python3_EXECUTABLE}" -c "import sys, zlib
print('Python', sys.version.split()[0], 'with zlib', zlib.ZLIB_RUNTIME_VERSION)")

# Every file asked of dpkg at once, then each one's package.
set(rs_files "")
foreach(id IN LISTS RS_TOOLS RS_COMPONENTS)
  if(NOT RS_${id}_FILE STREQUAL "")
    list(APPEND rs_files "${RS_${id}_FILE}")
  endif()
endforeach()
list(REMOVE_DUPLICATES rs_files)
rs_debian_packages(${rs_files})
foreach(id IN LISTS RS_TOOLS RS_COMPONENTS)
  string(MAKE_C_IDENTIFIER "${RS_${id}_FILE}" file_id)
  foreach(field IN ITEMS PACKAGE ARCH VERSION SOURCE SOURCE_VERSION)
    set(RS_${id}_DEB_${field} "${RS_DEB_${field}_${file_id}}")
  endforeach()
endforeach()
# Debian's MinGW-w64 compiler calls itself 12-win32 and 12.0.0: the
# package's version names the GCC release.
foreach(id IN ITEMS libstdcxx libgcc libssp)
  if(RS_${id}_DEB_VERSION MATCHES "^([0-9]+:)?([0-9]+\\.[0-9.]+)[-+~]")
    set(RS_${id}_VERSION "${CMAKE_MATCH_2}")
  endif()
endforeach()
# The version the SBOM gives each library: Debian's, where Debian built it.
foreach(id IN LISTS RS_COMPONENTS)
  if(RS_${id}_DEB_VERSION STREQUAL "")
    set(RS_${id}_SPDX_VERSION "${RS_${id}_VERSION}")
  else()
    set(RS_${id}_SPDX_VERSION "${RS_${id}_DEB_VERSION}")
  endif()
endforeach()

# A rebuild after a library or a tool has changed configures again, so
# that the texts name what is linked.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rs_files})
