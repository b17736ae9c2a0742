// PickUp: a carriable object. While `pickUp` is set (by DetectObject or RayCast) it has no rigid
// body and travels towards its hold point `Dest` under the scene object "Destination"; once
// released it is detached and falls again with the mass and drag it had at start. Without a
// configured Dest it travels to "Destination" itself.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {
class Rigidbody;
}

class PickUp final : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> Dest;
    float speed = 1.0f; // world units per second towards Dest
    bool pickUp = false;

    template <class V> void Reflect(V& v) {
        v.Field("Dest", Dest);
        v.Field("speed", speed);
        v.Field("pickUp", pickUp);
    }

    void PickUpObject();
    void DropObject();

protected:
    void Start() override;
    void Update() override;

private:
    float mass = 1.0f;
    float drag = 0.0f;
    // The body while dropped: the drop runs every frame, and looking the component up each time
    // was most of this behaviour's cost in a level full of parcels.
    engine::Ref<engine::Rigidbody> body_;
};
