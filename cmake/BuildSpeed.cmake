# Build options that change how fast the tree builds, never what it checks.
#
# LUMO_DEBUG_INFO (full | lines | none): how much debug information the build types that carry any
#   (Debug, RelWithDebInfo) emit. `full` is -g (variables and types, what a debugger wants); `lines`
#   is -g1, file and line tables only, which is all a sanitizer report or a backtrace needs, and
#   compiles a quarter to a third faster; `none` drops -g (nothing of ours prints a backtrace without
#   a sanitizer). CI builds the sanitized tree with `lines` and the normal one with `none`.
# LUMO_LINKER: the linker the compiler drives (-fuse-ld=), e.g. `lld`; empty for the default one.
# LUMO_UNITY_TESTS: each test program built by lumo_add_test compiles its sources as one unit (a
#   unity build), so gtest, gmock and the engine's headers are read once per program instead of once
#   per file. A file that cannot share a unit is listed under ALONE (see lumo_add_test).
#   (One precompiled header of gtest, gmock and std headers shared by the test programs was tried:
#   read from it at -O2, GCC 12 reports -Warray-bounds inside libstdc++'s string code, which no
#   longer counts as a system header, and -Werror stops the build.)

set(LUMO_DEBUG_INFO "full" CACHE STRING "Debug information of Debug and RelWithDebInfo builds: full (-g), lines (-g1) or none")
set_property(CACHE LUMO_DEBUG_INFO PROPERTY STRINGS full lines none)
set(LUMO_LINKER "" CACHE STRING "Linker for -fuse-ld= (e.g. lld); empty for the compiler's default")
option(LUMO_UNITY_TESTS "Compile each test program's sources as one unit" ON)

if(LUMO_DEBUG_INFO STREQUAL "lines" OR LUMO_DEBUG_INFO STREQUAL "none")
  set(debug_flag "-g1")
  if(LUMO_DEBUG_INFO STREQUAL "none")
    set(debug_flag "")
  endif()
  foreach(lang C CXX)
    foreach(config DEBUG RELWITHDEBINFO)
      # A plain -g becomes -g1 or goes; flags that already name a level or kind are left as they are.
      string(REGEX REPLACE "(^| )-g( |$)" "\\1${debug_flag}\\2" flags "${CMAKE_${lang}_FLAGS_${config}}")
      set(CMAKE_${lang}_FLAGS_${config} "${flags}")
    endforeach()
  endforeach()
elseif(NOT LUMO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "LUMO_DEBUG_INFO must be full, lines or none, not '${LUMO_DEBUG_INFO}'")
endif()

if(LUMO_LINKER)
  add_link_options(-fuse-ld=${LUMO_LINKER})
endif()
