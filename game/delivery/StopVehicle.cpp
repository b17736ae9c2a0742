/*
 * Takes control from a truck on entry and gives it back from a timed coroutine, while the activate
 * flag keeps the zone from firing again until a vehicle collider leaves. The two are independent:
 * control returns after three seconds even inside the zone, so the truck can drive out and re-arm
 * it.
 */
#include "game/delivery/StopVehicle.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/Collider.h"
#include "game/delivery/DeliveryTags.h"
#include "platform/vehicle/VehicleController.h"

ENGINE_REGISTER_COMPONENT(StopVehicle)

void StopVehicle::OnTriggerEnter(engine::Collider& other) {
    if (!activate || other.gameObject().tag != delivery::kVehicleTag) {
        return;
    }
    // The tagged collider may sit on a child of the truck, so the search goes up the hierarchy.
    auto* truck = other.gameObject().GetComponentInParent<platform::VehicleController>();
    if (truck == nullptr) {
        engine::Debug::LogWarning("StopVehicle: '" + other.gameObject().name +
                                  "' is tagged \"Vehicle\" but has no vehicle controller");
        return;
    }
    engine::Debug::Log("Disabled ColliderTrue");
    activate = false;
    truck->canBeControlled = false;
    truck->brakeInput = 0.0f;
    StartCoroutine(Release(engine::Ref<platform::VehicleController>(truck)));
}

void StopVehicle::OnTriggerExit(engine::Collider& other) {
    if (activate || other.gameObject().tag != delivery::kVehicleTag) {
        return;
    }
    activate = true;
    engine::Debug::Log("Enabled ColliderTrue");
}

engine::Coroutine StopVehicle::Release(engine::Ref<platform::VehicleController> truck) {
    co_await engine::WaitForSeconds(3.0);
    engine::Debug::Log("YES WAIT IS COMPLETE");
    // The truck may have been destroyed during the wait.
    if (truck) {
        truck->canBeControlled = true;
    }
}
