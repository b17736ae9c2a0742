/*
 * Places the object at the wheel's current position plus `offset` turned by the truck's rotation,
 * then aims it back at the wheel with the truck's own up, so the view leans with the truck;
 * without a truck it stays where it is.
 */
#include "platform/vehicle/WheelCamera.h"

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "platform/vehicle/VehicleController.h"

ENGINE_REGISTER_COMPONENT_AS(platform::WheelCamera, "WheelCamera")

namespace platform {

void WheelCamera::LateUpdate() {
    VehicleController* truck = vehicle.Get();
    if (truck == nullptr) {
        return;
    }
    const glm::vec3 centre = truck->WheelPosition(wheel);
    const engine::Transform& body = truck->transform();
    transform().SetPosition(centre + body.TransformDirection(offset));
    transform().LookAt(centre, body.up());
}

} // namespace platform
