/*
 * Switches an object between carried and free according to the pickUp flag, which Update reads
 * every frame. Start saves the body's mass and drag, because carrying destroys the Rigidbody and
 * dropping has to build a new one from the saved values. Both branches repeat each frame, so each
 * step first checks whether its work is already done.
 */
#include "game/delivery/PickUp.h"

#include <glm/geometric.hpp>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/Rigidbody.h"
#include "game/delivery/DeliveryTags.h"

ENGINE_REGISTER_COMPONENT(PickUp)

namespace {

glm::vec3 MoveTowards(const glm::vec3& from, const glm::vec3& to, float maxStep) {
    const glm::vec3 d = to - from;
    const float length = glm::length(d);
    // Landing exactly on the target avoids overshoot, and the zero test keeps the division below
    // from producing NaN. With a distance of 5 and a maxStep of 0.5 the result lies a tenth of the
    // way along.
    if (length <= maxStep || length == 0.0f) {
        return to;
    }
    return from + d / length * maxStep;
}

} // namespace

void PickUp::Start() {
    gameObject().tag = delivery::kPickableTag;
    if (auto* body = GetComponent<engine::Rigidbody>()) {
        mass = body->mass;
        drag = body->drag;
    } else {
        engine::Debug::LogWarning("PickUp on '" + gameObject().name +
                                  "': no Rigidbody at start; it falls with mass 1 when dropped");
    }
}

void PickUp::Update() {
    if (pickUp) {
        PickUpObject();
    } else {
        DropObject();
    }
}

void PickUp::PickUpObject() {
    if (auto* body = GetComponent<engine::Rigidbody>()) {
        engine::Object::Destroy(body);
    }
    if (!Dest) {
        // A parcel placed by a level without its hold point travels to the player's "Destination".
        if (engine::GameObject* hold = engine::GameObject::Find(delivery::kDestination)) {
            Dest = engine::Ref<engine::Transform>(&hold->transform());
        }
    }
    if (engine::Transform* dest = Dest.Get()) {
        transform().SetPosition(
            MoveTowards(transform().position(), dest->position(), speed * engine::Time::deltaTime()));
        // Rotation snaps to the hold point at once; only the position is eased.
        transform().SetRotation(dest->rotation());
    }
    if (transform().parent() == nullptr) {
        if (engine::GameObject* hold = engine::GameObject::Find(delivery::kDestination)) {
            transform().SetParent(&hold->transform(), true);
        }
    }
}

void PickUp::DropObject() {
    if (transform().parent() != nullptr) {
        transform().SetParent(nullptr, true);
    }
    // Also without a parent: an object carried where no "Destination" was found had lost its body
    // all the same.
    if (body_.Get() != nullptr) {
        return;
    }
    // An object that was never carried still has its own body, which is adopted with its settings
    // unchanged. Only a rebuilt body gets the saved mass and drag.
    if (auto* existing = GetComponent<engine::Rigidbody>()) {
        body_ = existing;
    } else {
        auto* body = gameObject().AddComponent<engine::Rigidbody>();
        body_ = body;
        body->mass = mass;
        body->drag = drag;
        body->interpolation = engine::RigidbodyInterpolation::Interpolate;
        body->collisionDetectionMode = engine::CollisionDetectionMode::ContinuousDynamic;
    }
}
