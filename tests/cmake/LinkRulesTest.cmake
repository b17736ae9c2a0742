cmake_minimum_required(VERSION 3.25)
# cmake -P LinkRulesTest.cmake: each case is a target, its links and the forbidden ones expected.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/LinkRules.cmake)

function(expect target expected)
  lumo_link_violations(bad ${target} ${ARGN})
  if(NOT "${bad}" STREQUAL "${expected}")
    message(SEND_ERROR "${target} linking '${ARGN}': expected '${expected}', got '${bad}'")
  endif()
endfunction()

# Allowed downward links, third-party and engine libraries.
expect(game_foundation "" engine_core engine_digest glm::glm)
expect(game_sceneflow "" game_foundation engine_ui platform_native)
expect(game_gameplay "" game_foundation game_sceneflow game_advertising)
expect(game_menus "" game_foundation game_sceneflow game_advertising game_gameplay)
expect(game_delivery "" game_foundation game_sceneflow game_gameplay platform_input)
expect(game_crosspromo "" game_foundation game_advertising)
# The test support library is not a layer.
expect(game_foundation "" game_test_support)
# Upward and sideways links, private ones too.
expect(game_foundation "game_foundation -> game_sceneflow;game_foundation -> game_advertising"
       engine_core "$<LINK_ONLY:game_sceneflow>" game_advertising)
expect(game_sceneflow "game_sceneflow -> game_advertising" game_foundation "$<LINK_ONLY:game_advertising>")
expect(game_advertising "game_advertising -> game_crosspromo" game_foundation game_crosspromo)
expect(game_crosspromo "game_crosspromo -> game_menus" game_advertising game_menus)
expect(game_delivery "game_delivery -> game_advertising" game_gameplay game_advertising)
# Lower layers never reach the game; the engine never reaches the platform.
expect(engine_core "engine_core -> game_foundation;engine_core -> platform_sdk" game_foundation platform_sdk)
expect(platform_sdk "platform_sdk -> game_advertising" engine_core game_advertising)
# Core is the bottom of the engine: data and the services sit on it.
expect(engine_core "engine_core -> engine_data;engine_core -> engine_physics" engine_util engine_data glm::glm
       "$<LINK_ONLY:engine_physics>")
expect(engine_data "" engine_core nlohmann_json::nlohmann_json)
expect(backend_core "backend_core -> game_foundation" engine_core game_foundation)
# Programs and tests may link anything.
expect(lumo-game "" game_menus game_crosspromo engine_render)
