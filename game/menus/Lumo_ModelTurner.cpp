/*
 * Each update turns by speed times the frame's real duration: 30 degrees per second over 0.02
 * seconds gives 0.6 degrees.
 */
#include "game/menus/Lumo_ModelTurner.h"

#include <glm/vec3.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT(Lumo_ModelTurner)

void Lumo_ModelTurner::Update() {
    transform().Rotate(glm::vec3(0.0f, 1.0f, 0.0f), DegreesPerSecond * engine::Time::unscaledDeltaTime());
}
