# SPDX-License-Identifier: MIT
# How the two tools are built for the people who run them: hardened in the
# release build, the packages and the tests, which run those programs
# (presets `release`, `bench`, `test`, `windows`, `linux`); and, for the
# Linux package, linked statically. The sanitizer, fuzz, debug and cross
# builds keep their own flags. Every flag is stated here alone.
#
#   rs_harden(<target>...)   the libraries and programs of the two tools
#
# Linux: position-independent code, the stack protector for functions with
# arrays or addresses taken, the C library's checked forms of its calls
# where sizes are known (_FORTIFY_SOURCE=3), the C++ library's checks of
# indexes and preconditions, stack probes that a large frame cannot jump
# over, and the relocations resolved at start and then made read-only.
# RS_STATIC links -static-pie: a program with every library inside that is
# still loaded at a random address (never beside -static-libstdc++
# -static-libgcc, which would make it ask for the shared C library without a
# loader to load it). Control-flow protection (-fcf-protection) is asked for
# only where a program linked so carries it: the linker marks a program for
# IBT and SHSTK only if every object in it is marked, and a C library built
# without them (Debian 12's, static or shared start files alike) leaves the
# mark off whatever the tools' own objects carry.
#
# Windows (MinGW-w64): the stack protector and _FORTIFY_SOURCE=2 (the level
# MinGW-w64 has), and ASLR with a 64-bit address space and DEP written out
# rather than left to the linker's defaults; the programs are static anyway
# (cmake/mingw-w64.cmake). The MSVC build keeps that compiler's defaults
# (/GS, /DYNAMICBASE, /HIGHENTROPYVA, /NXCOMPAT).
#
# Each flag is asked of the compiler and linker first (the results are
# cached): another toolchain builds with those it has, and configuring warns
# of each one left out.
option(RS_HARDENED "Build the tools with the hardening flags of cmake/hardening.cmake" OFF)
option(RS_STATIC "Link the tools fully statically (the Linux package)" OFF)

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

# The flags of ARGN that the compiler takes (a -D or -U any compiler takes),
# in their order. A flag it refuses is left out, with a warning.
function(rs_compiler_takes variable)
  set(taken "")
  foreach(flag IN LISTS ARGN)
    if(NOT flag MATCHES "^-[DU]")
      string(MAKE_C_IDENTIFIER "RS_COMPILER_TAKES${flag}" result)
      check_cxx_compiler_flag("${flag}" ${result})
      if(NOT ${result})
        message(WARNING "The compiler does not take ${flag}: the tools are built without it.")
        continue()
      endif()
    endif()
    list(APPEND taken "${flag}")
  endforeach()
  set(${variable} "${taken}" PARENT_SCOPE)
endfunction()

# The flags of ARGN that the linker takes, each asked alone, in their order.
# A flag it refuses is left out, with a warning that says what that costs.
function(rs_linker_takes variable cost)
  set(taken "")
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "RS_LINKER_TAKES${flag}" result)
    check_linker_flag(CXX "${flag}" ${result})
    if(${result})
      list(APPEND taken "${flag}")
    else()
      message(WARNING "The linker does not take ${flag}: ${cost}.")
    endif()
  endforeach()
  set(${variable} "${taken}" PARENT_SCOPE)
endfunction()

set(rs_hardening_compile "")
set(rs_hardening_link "")        # the programs'
set(rs_hardening_link_needs "")  # whatever links the hardened libraries
if(RS_HARDENED AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(WIN32)
    # The stack protector and the checked calls live in libssp, which gcc
    # links when it sees the flag (the check links, too).
    rs_compiler_takes(rs_hardening_compile -fstack-protector-strong -U_FORTIFY_SOURCE
                      -D_FORTIFY_SOURCE=2)
    rs_compiler_takes(rs_hardening_link_needs -fstack-protector-strong)
    rs_linker_takes(rs_hardening_link "the programs are linked with its defaults there"
                    -Wl,--dynamicbase,--high-entropy-va,--nxcompat)
  else()
    rs_compiler_takes(rs_hardening_compile -fPIE -fstack-protector-strong -U_FORTIFY_SOURCE
                      -D_FORTIFY_SOURCE=3 -D_GLIBCXX_ASSERTIONS -fstack-clash-protection)
    # The link checks compile as the tools do: -static-pie takes
    # position-independent objects alone.
    if("-fPIE" IN_LIST rs_hardening_compile)
      set(CMAKE_REQUIRED_FLAGS -fPIE)
    endif()
    rs_linker_takes(rs_hardening_link "the programs' relocations stay writable"
                    -Wl,-z,relro,-z,now)
    if(RS_STATIC)
      rs_linker_takes(rs_link_form
                      "the programs are linked with -static: static, but at a fixed address"
                      -static-pie)
      if(NOT rs_link_form)
        set(rs_link_form -static)
      endif()
    else()
      # _GLIBCXX_ASSERTIONS's failure handler lives in the C++ library:
      # linked in from its static archive, rather than loading the shared
      # library at every start (1.6 million instructions, about 0.7 ms).
      rs_linker_takes(rs_link_form "the programs are linked as the toolchain links by default"
                      -pie -static-libstdc++ -static-libgcc)
    endif()
    list(APPEND rs_hardening_link ${rs_link_form})

    # Control-flow protection, where a program that uses the C++ library,
    # linked as the tools are, comes out marked for IBT and SHSTK: the linker
    # refuses (cet-report=error) if any object it links lacks the marks.
    string(APPEND CMAKE_REQUIRED_FLAGS " -fcf-protection")
    set(CMAKE_REQUIRED_LINK_OPTIONS -fcf-protection -Wl,-z,cet-report=error ${rs_link_form})
    string(MAKE_C_IDENTIFIER "RS_MARKED_FOR_CET ${rs_link_form}" rs_marked)
    check_cxx_source_compiles([[
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
int main(int argc, char** argv) {
    try {
        throw std::runtime_error(std::filesystem::path(argv[argc - 1]).filename().string());
    } catch (const std::exception& fault) {
        std::puts(fault.what());
    }
}
]] ${rs_marked})
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(${rs_marked})
      list(APPEND rs_hardening_compile -fcf-protection)
    else()
      message(STATUS "Without -fcf-protection: the C library or runtime linked in is not marked "
                     "for IBT and SHSTK, so no program linked with it could be")
    endif()
  endif()
elseif(RS_STATIC)
  set(rs_hardening_link -static)
endif()

function(rs_harden)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${rs_hardening_compile})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${rs_hardening_link_needs} ${rs_hardening_link})
    else()
      target_link_options(${target} INTERFACE ${rs_hardening_link_needs})
    endif()
  endforeach()
endfunction()
