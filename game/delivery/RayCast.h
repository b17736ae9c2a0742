// RayCast: the ray-based picker. "Use" casts a ray from `origin` along the player's forward
// direction; a carriable object hit within `range` is carried (hands on, no getting into a truck),
// and the next "Use" puts it down. With `drawDebugLine` on, a hit also draws a red line from the
// component to the hit point in the 3D view for a second (a development aid, off in the game).
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class RayCast final : public engine::Behaviour {
public:
    float range = 1.0f;
    engine::Ref<engine::GameObject> current;
    engine::Ref<engine::Transform> origin;
    bool drawDebugLine = false;

    template <class V> void Reflect(V& v) {
        v.Field("range", range);
        v.Field("origin", origin);
        v.Field("drawDebugLine", drawDebugLine);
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
