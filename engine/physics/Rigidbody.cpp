/*
 * Queues what game code asks of a body and reads back what Bullet simulates. Setters, forces,
 * moves and sleep calls only fill state->requests and raise state->requested; none touches the
 * Bullet body directly. Velocity getters prefer a pending request, then the live body, then zero.
 * Enabling and disabling join and leave the PhysicsWorld, which shares the state as a friend.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/SimulationRecords.h"

ENGINE_REGISTER_COMPONENT_AS(engine::Rigidbody, "Rigidbody")

namespace engine {

namespace {
// Having a Bullet body is not enough: it must also be in the world before its pose and velocities
// are read.
bool Simulated(const detail::BodyState& s) {
    return s.body != nullptr && s.inWorld;
}
} // namespace

Rigidbody::Rigidbody() : state(std::make_unique<detail::BodyState>()) {}

Rigidbody::~Rigidbody() {
    // Covers destruction while the body is still registered. Both lookups may find nothing, and
    // neither may create a service just to leave it.
    if (state->index >= 0) {
        if (World* world = World::Current()) {
            if (PhysicsWorld* physics = world->FindService<PhysicsWorld>()) {
                physics->Remove(*this);
            }
        }
    }
}

void Rigidbody::OnEnable() {
    PhysicsWorld::Get().Add(*this);
}

void Rigidbody::OnDisable() {
    if (PhysicsWorld* physics = World::Require().FindService<PhysicsWorld>()) {
        physics->Remove(*this);
    }
}

glm::vec3 Rigidbody::velocity() const {
    // A value just set reads back at once, before any step applies it. Forces still queued do not
    // show here.
    if (state->requests.setVelocity) {
        return *state->requests.setVelocity;
    }
    return Simulated(*state) ? detail::ToGlm(state->body->getLinearVelocity()) : glm::vec3(0.0f);
}

void Rigidbody::SetVelocity(const glm::vec3& value) {
    state->requested = true;
    state->requests.setVelocity = value;
}

glm::vec3 Rigidbody::angularVelocity() const {
    if (state->requests.setAngularVelocity) {
        return *state->requests.setAngularVelocity;
    }
    return Simulated(*state) ? detail::ToGlm(state->body->getAngularVelocity()) : glm::vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const glm::vec3& value) {
    state->requested = true;
    state->requests.setAngularVelocity = value;
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    state->requested = true;
    // Mass-independent modes are scaled by the mass at the time of the call: with mass 2, an
    // acceleration of 3 adds a force of 6. Changing the mass afterwards does not rescale what is
    // queued.
    switch (mode) {
    case ForceMode::Force:
        state->requests.force += force;
        break;
    case ForceMode::Acceleration:
        state->requests.force += force * mass;
        break;
    case ForceMode::Impulse:
        state->requests.impulse += force;
        break;
    case ForceMode::VelocityChange:
        state->requests.impulse += force * mass;
        break;
    }
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    state->requested = true;
    switch (mode) {
    case ForceMode::Force:
        state->requests.torque += torque;
        break;
    case ForceMode::Impulse:
        state->requests.angularImpulse += torque;
        break;
    // Modes that ignore inertia are kept as a change of angular velocity. An acceleration of 10
    // with a fixed step of 0.02 s adds 0.2 radians per second.
    case ForceMode::Acceleration:
        state->requests.angularVelocityChange += torque * Time::fixedDeltaTime();
        break;
    case ForceMode::VelocityChange:
        state->requests.angularVelocityChange += torque;
        break;
    }
}

// A second call before the step replaces the target instead of adding to it.
void Rigidbody::MovePosition(const glm::vec3& target) {
    state->requested = true;
    state->requests.movePosition = target;
}

void Rigidbody::MoveRotation(const glm::quat& target) {
    state->requested = true;
    state->requests.moveRotation = target;
}

glm::vec3 Rigidbody::position() const {
    if (!Simulated(*state)) {
        return transform().position();
    }
    // The Bullet body's frame is the object's pose times the offset, so the inverse takes it back.
    // Unrotated, a body at x = 5 with an offset of 1 puts the object at x = 4.
    return (detail::ToPose(state->body->getWorldTransform()) * state->offset.Inverse()).position;
}

glm::quat Rigidbody::rotation() const {
    if (!Simulated(*state)) {
        return transform().rotation();
    }
    return (detail::ToPose(state->body->getWorldTransform()) * state->offset.Inverse()).rotation;
}

void Rigidbody::Sleep() {
    state->requested = true;
    // Sleep and wake clear each other, so the last call before the step decides.
    state->requests.sleep = true;
    state->requests.wake = false;
}

void Rigidbody::WakeUp() {
    state->requested = true;
    state->requests.wake = true;
    state->requests.sleep = false;
}

bool Rigidbody::IsSleeping() const {
    // A body merely slow enough to be a candidate for sleep still counts as awake.
    return Simulated(*state) && !state->kinematic && state->body->getActivationState() == ISLAND_SLEEPING;
}

btRigidBody* Rigidbody::bulletBody() const {
    return Simulated(*state) ? state->body.get() : nullptr;
}

} // namespace engine
