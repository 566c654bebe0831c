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
# over, control-flow markers for CET, and the relocations resolved at start
# and then made read-only. RS_STATIC links -static-pie: a program with every
# library inside that is still loaded at a random address (never beside
# -static-libstdc++ -static-libgcc, which would make it ask for the shared C
# library without a loader to load it).
#
# Windows (MinGW-w64): the stack protector and _FORTIFY_SOURCE=2 (the level
# MinGW-w64 has), and ASLR with a 64-bit address space and DEP written out
# rather than left to the linker's defaults; the programs are static anyway
# (cmake/mingw-w64.cmake). The MSVC build keeps that compiler's defaults
# (/GS, /DYNAMICBASE, /HIGHENTROPYVA, /NXCOMPAT).
option(RS_HARDENED "Build the tools with the hardening flags of cmake/hardening.cmake" OFF)
option(RS_STATIC "Link the tools fully statically (the Linux package)" OFF)

set(rs_hardening_compile "")
set(rs_hardening_link "")        # the programs'
set(rs_hardening_link_needs "")  # whatever links the hardened libraries
if(RS_HARDENED AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(WIN32)
    set(rs_hardening_compile -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    # The stack protector and the checked calls live in libssp, which gcc
    # links when it sees the flag.
    set(rs_hardening_link_needs -fstack-protector-strong)
    set(rs_hardening_link -Wl,--dynamicbase,--high-entropy-va,--nxcompat)
  else()
    set(rs_hardening_compile
        -fPIE -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3
        -D_GLIBCXX_ASSERTIONS -fstack-clash-protection -fcf-protection)
    set(rs_hardening_link -Wl,-z,relro,-z,now)
    if(RS_STATIC)
      list(APPEND rs_hardening_link -static-pie)
    else()
      # _GLIBCXX_ASSERTIONS's failure handler lives in the C++ library:
      # linked in from its static archive, rather than loading the shared
      # library at every start (1.6 million instructions, about 0.7 ms).
      list(APPEND rs_hardening_link -pie -static-libstdc++ -static-libgcc)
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
