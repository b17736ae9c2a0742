/*
 * Turns a trigger volume into a speed limit: a collider that enters is traced up its parents to a
 * truck, whose speedLimitKmh then holds the zone's speed until the exit clears it.
 * VehicleController::FixedUpdate enforces it.
 */
#include "platform/vehicle/BrakeZone.h"

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/Collider.h"
#include "platform/vehicle/VehicleController.h"

ENGINE_REGISTER_COMPONENT_AS(platform::BrakeZone, "BrakeZone")

namespace platform {

void BrakeZone::OnTriggerEnter(engine::Collider& other) {
    if (auto* truck = other.gameObject().GetComponentInParent<VehicleController>()) {
        truck->speedLimitKmh = targetSpeed;
    }
}

void BrakeZone::OnTriggerExit(engine::Collider& other) {
    if (auto* truck = other.gameObject().GetComponentInParent<VehicleController>()) {
        truck->speedLimitKmh.reset();
    }
}

} // namespace platform
