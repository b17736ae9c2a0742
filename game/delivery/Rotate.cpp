/*
 * Scales the turn by frame time: at speed 1, a full turn takes 36 seconds.
 */
#include "game/delivery/Rotate.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT(Rotate)

void Rotate::Update() {
    transform().Rotate({0.0f, 1.0f, 0.0f}, 10.0f * speed * engine::Time::deltaTime(), engine::Space::Self);
}
