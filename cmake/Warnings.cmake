# lumo_target_warnings(target): the warning set every target of ours builds with.
function(lumo_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  # GCC 12 at -O3 reports overlapping copies inside std::string's own code that cannot happen (a
  # known false positive of that release), so the Release build would not build with -Werror.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(LUMO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# lumo_add_subdirectories(): adds every direct subfolder that has a CMakeLists.txt, in name order,
# so that a new module needs no edit of its parent.
function(lumo_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(child ${children})
    # LUMO_SKIP: folders (relative to the repository) to leave out of a build, e.g. "bench;backend".
    if(here STREQUAL "")
      set(rel ${child})
    else()
      set(rel ${here}/${child})
    endif()
    if(rel IN_LIST LUMO_SKIP)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# lumo_unity_warnings(target): GCC leaves the main file out of -Wsubobject-linkage (a type there
# has one definition) but warns for every fixture in an anonymous namespace of a file included into
# a unity unit, so unity test programs go without it.
function(lumo_unity_warnings target)
  if(LUMO_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# lumo_add_test(name SOURCES... LIBS...): one GoogleTest executable registered with CTest.
#   SERIAL: CTest runs its cases alone (for tests that time a cluster of processes under load).
#   ALONE file...: sources of the program that are compiled on their own, outside its unity unit
#   (LUMO_UNITY_TESTS, cmake/BuildSpeed.cmake). With unity on, all other SOURCES are compiled as one
#   file, in the order given: names at file scope (anonymous namespaces, statics, using-directives)
#   are shared by every file of the program. When a new file clashes with another one, rename the
#   helper, or list the file under ALONE.
function(lumo_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;ALONE;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_ALONE})
  if(LUMO_UNITY_TESTS)
    # One unit for the whole program (batch size 0): which files share a unit never changes when
    # a file is added elsewhere, so a clash shows in the build of the change that makes it.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    if(T_ALONE)
      set_source_files_properties(${T_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  lumo_target_warnings(${name})
  lumo_unity_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  # NO_PRETTY_VALUES: a parameter without a printer would print its bytes (pointers among them) into
  # the test's name, which then differs from build to build.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS "${T_LABELS}" RUN_SERIAL ${serial}
                       WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

# lumo_component_library(lib): for a static library whose components or assets register themselves
# from static initialisers. Every program that links it keeps all of its object files (so no
# registration is dropped), while it is linked like any other library.
function(lumo_component_library lib)
  target_link_options(${lib} INTERFACE "LINKER:--whole-archive,$<TARGET_FILE:${lib}>,--no-whole-archive")
endfunction()

# lumo_link_components(target lib...): kept for readability at the call site; component libraries
# bring their whole-archive linking with them (lumo_component_library).
function(lumo_link_components target)
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()
