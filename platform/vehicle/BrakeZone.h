// BrakeZone: an AI brake zone, a trigger volume in which a truck slows to `targetSpeed` (km/h):
// while inside, its engine is cut and it brakes whenever it is faster.
#pragma once

#include "engine/core/Behaviour.h"

namespace platform {

class BrakeZone final : public engine::Behaviour {
public:
    float targetSpeed = 50.0f;

    template <class V> void Reflect(V& v) { v.Field("targetSpeed", targetSpeed); }

protected:
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};

} // namespace platform
