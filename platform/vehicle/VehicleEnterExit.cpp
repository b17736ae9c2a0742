/*
 * Lets the walking player board the nearest driverless truck whose door is in reach. A "Use" press
 * passes this object to that truck's Enter, which switches it off; in other frames the reach state
 * is refreshed, and its events fire only when it changes.
 */
#include "platform/vehicle/VehicleEnterExit.h"

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "platform/input/VirtualInput.h"
#include "platform/vehicle/VehicleController.h"

ENGINE_REGISTER_COMPONENT_AS(platform::VehicleEnterExit, "VehicleEnterExit")

namespace platform {

VehicleController* VehicleEnterExit::NearestVehicle() const {
    VehicleController* best = nullptr;
    float bestDistance = 0.0f;
    const glm::vec3 here = transform().position();
    for (VehicleController* truck : VehicleController::Enabled()) {
        if (truck->HasDriver()) {
            continue;
        }
        glm::vec3 d = truck->DriverDoorPosition() - here;
        // A door 2 away and 2 up counts as about 2.24 instead of 2.83, which is within the default
        // reach of 2.5.
        d.y *= 0.5f; // the door is reached from the ground
        const float distance = glm::length(d);
        if (distance <= truck->enterDistance && (best == nullptr || distance < bestDistance)) {
            best = truck;
            bestDistance = distance;
        }
    }
    return best;
}

bool VehicleEnterExit::TryEnter() {
    if (!canEnterVehicle) {
        return false;
    }
    VehicleController* truck = NearestVehicle();
    if (truck == nullptr) {
        return false;
    }
    truck->Enter(gameObject());
    return true;
}

void VehicleEnterExit::SetInReach(bool now) {
    if (now == inReach) {
        return;
    }
    inReach = now;
    if (now) {
        onVehicleInReach.Invoke();
    } else {
        onVehicleOutOfReach.Invoke();
    }
}

void VehicleEnterExit::Update() {
    if (VirtualInput::GetButtonDown("Use") && TryEnter()) {
        return; // seated: switching the player off has said "out of reach"
    }
    SetInReach(canEnterVehicle && NearestVehicle() != nullptr);
}

void VehicleEnterExit::OnDisable() {
    // A player switched off gets no more updates, so listeners are told here that the truck is out
    // of reach.
    SetInReach(false);
}

} // namespace platform
