/*
 * Ties a collider's membership in the physics world to its enable, disable and destroy hooks, and
 * answers geometry queries. Boxes are worked out from the transform chain on each call, so they do
 * not wait for a fixed step.
 */
#include "engine/physics/Collider.h"

#include <glm/common.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Pose.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SimulationRecords.h"

namespace engine {

Collider::Collider() : state(std::make_unique<detail::ColliderState>()) {}

Collider::~Collider() {
    // Normally OnDisable took it out already; this covers objects freed without their hooks.
    if (state->index >= 0) {
        // The derived part is already destroyed here, so nothing on this path may call LocalCenter
        // or LocalSize.
        if (World* world = World::Current()) {
            if (PhysicsWorld* physics = world->FindService<PhysicsWorld>()) {
                physics->Forget(*this);
            }
        }
    }
}

void Collider::OnEnable() {
    PhysicsWorld::Get().Add(*this);
}

void Collider::OnDisable() {
    if (PhysicsWorld* physics = World::Require().FindService<PhysicsWorld>()) {
        physics->Remove(*this);
    }
}

void Collider::OnDestroy() {
    if (PhysicsWorld* physics = World::Require().FindService<PhysicsWorld>()) {
        physics->Destroyed(*this);
    }
}

OrientedBox Collider::worldBox() const {
    const ChainPose chain = ReadChain(transform(), nullptr);
    // Scale, then rotate, then translate: with centre (1, 0, 0), scale (2, 1, 1), no rotation and
    // position (5, 0, 0), the result is (7, 0, 0).
    const glm::vec3 center = chain.position + chain.rotation * (chain.scale * LocalCenter());
    // A mirrored axis has negative scale; abs keeps its half extent positive, so size 1 at scale
    // -2 gives 1.
    return OrientedBox::FromPose(center, chain.rotation, glm::abs(chain.scale * LocalSize()) * 0.5f);
}

Bounds Collider::bounds() const {
    return worldBox().ToBounds();
}

Rigidbody* Collider::attachedRigidbody() const {
    // The search starts at the collider's own object and passes over inactive or disabled bodies,
    // so a parent's body can take their place.
    for (const Transform* t = &transform(); t != nullptr; t = t->parent()) {
        if (Rigidbody* body = t->gameObject().GetComponent<Rigidbody>();
            body != nullptr && body->isActiveAndEnabled()) {
            return body;
        }
    }
    return nullptr;
}

Rigidbody* RaycastHit::rigidbody() const {
    const Collider* c = collider.Get();
    return c != nullptr ? c->attachedRigidbody() : nullptr;
}

Transform* RaycastHit::transform() const {
    const Collider* c = collider.Get();
    return c != nullptr ? &c->transform() : nullptr;
}

} // namespace engine
