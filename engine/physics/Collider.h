// Collider: the shape of an object for the physics world. It follows its object's transform and its
// parents (world pose and lossy scale) at every fixed step. A collider with a Rigidbody on its object
// or on a parent is part of that body; without one it is moved by its transform only.
//
// A trigger collider does not collide: every overlap it has with another collider sends
// OnTriggerEnter once and OnTriggerExit once to the behaviours of both objects (and of the objects of
// their bodies). Disabling, deactivating or destroying either collider during an overlap ends it
// with an exit; enabling it again starts a fresh overlap.
#pragma once

#include <cstdint>
#include <memory>

#include <glm/vec3.hpp>

#include "engine/core/Behaviour.h"
#include "engine/physics/OrientedBox.h"
#include "engine/physics/Records.h"

namespace engine {

class Rigidbody;
class PhysicsWorld;
class TriggerTracker;

namespace detail {
struct ColliderState;
}

class Collider : public Behaviour {
public:
    ~Collider() override;

    bool isTrigger = false;
    // The surface: at a contact Bullet multiplies the two colliders' values (0.5 and 0 in a new
    // collider, Bullet's own). Read at each fixed step; a trigger has no contacts to use them.
    float friction = 0.5f;
    float restitution = 0.0f;

    // The world-space box around the collider as its transform stands now.
    Bounds bounds() const;
    // The collider's box in world space as its transform stands now.
    OrientedBox worldBox() const;
    // The nearest active Rigidbody on this object or a parent, or null.
    Rigidbody* attachedRigidbody() const;

    // The box this collider describes, in its object's local units (before scale).
    virtual glm::vec3 LocalCenter() const = 0;
    virtual glm::vec3 LocalSize() const = 0;

protected:
    Collider();
    // Joining and leaving the physics world follows "active and enabled".
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    friend class TriggerTracker;
    std::unique_ptr<detail::ColliderState> state;
};

} // namespace engine
