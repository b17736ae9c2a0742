// Rigidbody: puts its object under the physics simulation. The colliders of the object and of its
// children (those without a closer Rigidbody) form the body's shape.
//
// Dynamic (the default): gravity, forces and collisions move it, and its pose is written back to the
// transform after every fixed step; setting the transform yourself teleports it. Kinematic: it
// follows its transform (or MovePosition/MoveRotation) and pushes dynamic bodies, untouched by them.
// isKinematic may be switched at any time: a held object turns kinematic, dropped it falls again.
//
// Fields are read at the next fixed step, so they may be set right after AddComponent. Registered as
// "Rigidbody". It is a behaviour only so that activation reaches it: a Rigidbody that is disabled or
// whose object is inactive takes no part in the simulation.
#pragma once

#include <memory>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Behaviour.h"
#include "engine/physics/Enums.h"

class btRigidBody;

namespace engine {

class PhysicsWorld;
class TriggerTracker;

namespace detail {
struct BodyState;
}

class Rigidbody final : public Behaviour {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass = 1.0f;
    float drag = 0.0f;         // linear damping per second (0: none)
    float angularDrag = 0.05f; // angular damping per second
    bool useGravity = true;
    bool isKinematic = false;
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
    CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;

    template <class V> void Reflect(V& v) {
        v.Field("mass", mass);
        v.Field("drag", drag);
        v.Field("angularDrag", angularDrag);
        v.Field("useGravity", useGravity);
        v.Field("isKinematic", isKinematic);
        v.Field("interpolation", interpolation);
        v.Field("collisionDetectionMode", collisionDetectionMode);
        v.Field("constraints", constraints);
        v.Method("WakeUp", &Rigidbody::WakeUp);
        v.Method("Sleep", &Rigidbody::Sleep);
    }

    // World units per second; a value set is applied at the next fixed step (ignored when kinematic).
    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& value);
    // Radians per second about each world axis.
    glm::vec3 angularVelocity() const;
    void SetAngularVelocity(const glm::vec3& value);

    // Acts on the next fixed step; forces accumulate until then.
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

    // Moves the body to a world pose at the next fixed step; a kinematic body sweeps there and pushes
    // what is in the way. The transform shows the new pose after that step.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);

    // The body's pose as simulated (the object's world pose), without interpolation.
    glm::vec3 position() const;
    glm::quat rotation() const;

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    // The Bullet body behind this component, for platform code that builds on Bullet directly (the
    // car physics hangs its vehicle on it). Null until the body's first fixed step, and again after
    // the component leaves the simulation. Owned by the physics world.
    btRigidBody* bulletBody() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class TriggerTracker;
    std::unique_ptr<detail::BodyState> state;
};

} // namespace engine
