# The one-way links of our libraries, checked when the build is configured: a forbidden link fails
# the configure step with a message naming both targets. Rules:
# - a game library links only the game libraries below it (the table below; game_foundation none);
# - engine, platform and backend libraries never link a game library, and engine libraries never
#   link a platform one;
# - engine_core links no engine library but engine_util (data files, scenes and the services are
#   built on it, never under it).
# Targets that do not exist yet are skipped, so a layer can land before or after its neighbours.
#
# lumo_link_violations(out target deps): pure on lists (tested in script mode, tests/cmake), sets
# `out` to "target -> dep" for every forbidden link of `target` among `deps`.
# lumo_check_links(): the check over every target of the project (scheduled by game/CMakeLists.txt
# for the end of the top-level directory, when every target exists).

function(lumo_link_violations out target)
  # What each game library may link (inside the function: the check runs in another directory).
  set(LUMO_GAME_LINKS_game_foundation "")
  set(LUMO_GAME_LINKS_game_sceneflow game_foundation)
  set(LUMO_GAME_LINKS_game_advertising game_foundation)
  set(LUMO_GAME_LINKS_game_gameplay game_foundation game_sceneflow game_advertising)
  set(LUMO_GAME_LINKS_game_delivery game_foundation game_sceneflow game_gameplay)
  set(LUMO_GAME_LINKS_game_menus game_foundation game_sceneflow game_advertising game_gameplay)
  set(LUMO_GAME_LINKS_game_crosspromo game_foundation game_advertising)
  set(bad "")
  foreach(dep ${ARGN})
    # $<LINK_ONLY:x> is how CMake records a private link of a static library.
    if(dep MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(dep "${CMAKE_MATCH_1}")
    endif()
    if(dep MATCHES "^game_" AND NOT dep STREQUAL "game_test_support")
      if(target MATCHES "^game_" AND DEFINED LUMO_GAME_LINKS_${target})
        if(NOT dep IN_LIST LUMO_GAME_LINKS_${target})
          list(APPEND bad "${target} -> ${dep}")
        endif()
      elseif(target MATCHES "^(engine|platform|backend)_")
        list(APPEND bad "${target} -> ${dep}")
      endif()
    elseif(dep MATCHES "^platform_" AND target MATCHES "^engine_")
      list(APPEND bad "${target} -> ${dep}")
    elseif(target STREQUAL "engine_core" AND dep MATCHES "^engine_" AND NOT dep STREQUAL "engine_util")
      list(APPEND bad "${target} -> ${dep}")
    endif()
  endforeach()
  set(${out} "${bad}" PARENT_SCOPE)
endfunction()

function(lumo_collect_targets out dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    lumo_collect_targets(more "${child}")
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(lumo_check_links)
  lumo_collect_targets(targets "${PROJECT_SOURCE_DIR}")
  set(all "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(deps ${target} LINK_LIBRARIES)
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND deps ${interface})
      endif()
    endif()
    if(NOT deps)
      continue()
    endif()
    lumo_link_violations(bad ${target} ${deps})
    list(APPEND all ${bad})
  endforeach()
  if(all)
    list(REMOVE_DUPLICATES all)
    list(JOIN all "\n  " lines)
    message(FATAL_ERROR "Forbidden links between layers (docs/architecture.md, section 2.3):\n  ${lines}")
  endif()
endfunction()
