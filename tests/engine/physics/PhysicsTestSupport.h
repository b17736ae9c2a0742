// Helpers for the physics tests: a behaviour that records the trigger messages its object gets, and
// builders for boxes and bodies.
#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"

namespace physicstest {

// "Object:Enter:Other" and "Object:Exit:Other", in the order the messages arrived.
inline engine::WorldStatic<std::vector<std::string>> journal;

std::vector<std::string> Events();
void ClearEvents();

class TriggerLog final : public engine::Behaviour {
protected:
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};

// One fixed step per frame, so that Step(n) is n physics steps.
engine::testkit::TestWorld::Options OneStepPerFrame();

// A box object at `position` with a BoxCollider of `size` (and a TriggerLog).
engine::GameObject* MakeBox(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                            bool trigger = false, engine::Transform* parent = nullptr);
// The same with a Rigidbody.
engine::Rigidbody* MakeBody(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                            bool kinematic = false);

} // namespace physicstest
