/*
 * Moves the character by setting its Rigidbody's velocities in each fixed step, not by moving the
 * transform. The axes give a wanted ground velocity, the change towards it is capped, a low edge
 * ahead adds a short lift, and an angular velocity turns the body to a heading kept here. OnEnable
 * drops that heading, so the next step takes it anew from the way the body faces.
 */
#include "platform/vehicle/CharacterMotor.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

ENGINE_REGISTER_COMPONENT_AS(platform::CharacterMotor, "CharacterMotor")

namespace platform {

namespace {

constexpr float kDegToRad = 0.0174532925f;

// A ray that ignores triggers and the character's own colliders.
bool HitsSolid(const engine::Transform& self, const glm::vec3& from, const glm::vec3& direction,
               float length) {
    const auto hit = engine::Physics::Raycast(from, direction, length, engine::Physics::DefaultRaycastLayers,
                                              engine::QueryTriggerInteraction::Ignore);
    if (!hit) {
        return false;
    }
    const engine::Transform* t = hit->transform();
    return t == nullptr || !t->IsChildOf(self);
}

} // namespace

void CharacterMotor::Awake() {
    if (GetComponent<engine::Rigidbody>() == nullptr) {
        engine::Debug::LogWarning("CharacterMotor on '" + gameObject().name + "': it needs a Rigidbody");
    }
}

bool CharacterMotor::Grounded() const {
    const glm::vec3 feet = transform().position();
    // The ray starts 0.3 above the feet and is 0.45 long, so ground up to 0.15 below them still
    // counts.
    return HitsSolid(transform(), feet + glm::vec3(0.0f, 0.3f, 0.0f), {0.0f, -1.0f, 0.0f}, 0.45f);
}

void CharacterMotor::FixedUpdate() {
    auto* body = GetComponent<engine::Rigidbody>();
    if (body == nullptr) {
        return;
    }
    const float pedal = std::clamp(engine::Input::GetAxis("Vertical"), -1.0f, 1.0f);
    const float turn = std::clamp(engine::Input::GetAxis("Horizontal"), -1.0f, 1.0f);
    glm::vec3 forward = transform().forward();
    forward.y = 0.0f;
    if (glm::length(forward) > 1e-4f) {
        forward = glm::normalize(forward);
    }
    const float dt = engine::Time::fixedDeltaTime();
    glm::vec3 velocity = body->velocity();
    // Walking backward is slower: 3.5 m/s becomes 2.1 at full pedal.
    const glm::vec3 walk = forward * (pedal * walkSpeed * (pedal < 0.0f ? 0.6f : 1.0f));
    glm::vec3 change{walk.x - velocity.x, 0.0f, walk.z - velocity.z};
    // The cap covers the ground plane only, so gravity keeps its hold on the vertical speed. With
    // 60 m/s² and a step of 0.02 s the velocity changes by at most 1.2 m/s.
    const float most = maxAcceleration * dt;
    if (const float size = glm::length(change); size > most) {
        change *= most / size;
    }
    velocity += change;
    if (pedal > 0.0f && Grounded()) {
        // A step: the feet meet an edge ahead that the knees clear.
        const glm::vec3 feet = transform().position();
        const float reach = 0.6f;
        const bool low = HitsSolid(transform(), feet + glm::vec3(0.0f, 0.08f, 0.0f), forward, reach);
        const bool high =
            HitsSolid(transform(), feet + glm::vec3(0.0f, stepHeight + 0.05f, 0.0f), forward, reach);
        if (low && !high) {
            velocity.y = std::max(velocity.y, 2.2f);
        }
    }
    body->SetVelocity(velocity);
    // Turning follows a heading of its own: contacts may not twist the character off its course.
    const float yaw = std::atan2(forward.x, forward.z);
    if (!headingSet) {
        heading = yaw;
        headingSet = true;
    }
    heading += turn * turnSpeed * kDegToRad * dt;
    // The remainder picks the shorter way round: heading 3.1 and yaw -3.1 differ by 6.2, which
    // becomes about -0.08. Divided by dt, it is the turning speed that closes the gap in one step.
    const float error = std::remainder(heading - yaw, 6.28318531f);
    body->SetAngularVelocity({0.0f, error / dt, 0.0f});
    if (pedal != 0.0f || turn != 0.0f) {
        body->WakeUp();
    }
}

} // namespace platform
