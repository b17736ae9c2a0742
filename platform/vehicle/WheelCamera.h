// WheelCamera: keeps its object (a camera) beside one wheel of a truck, looking at it, so a screen
// can show the wheel on the road. `offset` is in the truck's frame, from the wheel's centre.
#pragma once

#include <glm/vec3.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace platform {

class VehicleController;

class WheelCamera final : public engine::Behaviour {
public:
    engine::Ref<VehicleController> vehicle;
    int wheel = 0; // front left, front right, rear left, rear right
    glm::vec3 offset{-1.5f, 0.4f, 0.8f};

    template <class V> void Reflect(V& v) {
        v.Field("vehicle", vehicle);
        v.Field("wheel", wheel);
        v.Field("offset", offset);
    }

protected:
    void LateUpdate() override;
};

} // namespace platform
