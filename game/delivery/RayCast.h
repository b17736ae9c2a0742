// RayCast: the ray-based picker. "Use" casts a ray from `origin` along the player's forward
// direction; a carriable object hit within `range` is carried (hands on, no getting into a truck),
// and the next "Use" puts it down.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class RayCast final : public engine::Behaviour {
public:
    float range = 1.0f;
    engine::Ref<engine::GameObject> current;
    engine::Ref<engine::Transform> origin;

    template <class V> void Reflect(V& v) {
        v.Field("range", range);
        v.Field("origin", origin);
    }

    bool IsHolding() const { return isHolding; }
    void ShootRay();

protected:
    void Start() override;
    void Update() override;

private:
    void SetMayEnterVehicle(bool allowed);
    bool isHolding = false;
};
