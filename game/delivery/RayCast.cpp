/*
 * Turns presses of "Use" into picking up and putting down. ShootRay finds the object and sets its
 * PickUp flag, and Update clears that flag on the next press; the movement itself happens in
 * PickUp's own Update. isHolding decides which of the two a press means, while the hand IK and the
 * permission to enter a vehicle are switched along with it.
 */
#include "game/delivery/RayCast.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/DebugLines.h"
#include "game/delivery/DeliveryTags.h"
#include "game/delivery/IKControl.h"
#include "game/delivery/PickUp.h"
#include "game/foundation/SharedUtils.h"
#include "platform/input/VirtualInput.h"
#include "platform/vehicle/VehicleEnterExit.h"

ENGINE_REGISTER_COMPONENT(RayCast)

namespace {
// Long enough to be seen: a ray is cast on a press, not every frame.
constexpr float kDebugLineSeconds = 1.0f;
} // namespace

void RayCast::Start() {
    isHolding = false;
}

void RayCast::SetMayEnterVehicle(bool allowed) {
    if (auto* enterExit = GetComponent<platform::VehicleEnterExit>()) {
        enterExit->canEnterVehicle = allowed;
    }
}

void RayCast::Update() {
    const bool use = platform::VirtualInput::GetButtonDown("Use");
    if (use && !isHolding) {
        ShootRay();
        engine::Debug::Log("Shooting Ray");
    } else if (use && isHolding) {
        isHolding = false;
        // The carried object may have been destroyed meanwhile; the hands and the vehicle
        // permission are still reset below.
        if (current) {
            if (auto* pickUp = current->GetComponent<PickUp>()) {
                pickUp->pickUp = false;
            }
        }
        current = {};
        if (auto* ik = GetComponent<IKControl>()) {
            ik->Activate = false;
        }
        SetMayEnterVehicle(true);
    }
    // A line every frame: only while diagnostics are switched on.
    if (SharedUtils::EnableLogs) {
        engine::Debug::Log(isHolding ? "True" : "False");
    }
}

void RayCast::ShootRay() {
    // Without an origin the ray starts at the component's own position; the direction comes from
    // this transform in both cases.
    const glm::vec3 from = origin ? origin->position() : transform().position();
    const auto hit = engine::Physics::Raycast(from, transform().forward(), range);
    if (!hit || !hit->collider) {
        return;
    }
    if (drawDebugLine) {
        engine::DebugLines::Draw(transform().position(), hit->point, {1.0f, 0.0f, 0.0f, 1.0f},
                                 kDebugLineSeconds);
    }
    engine::GameObject& object = hit->collider->gameObject();
    engine::Debug::Log(object.name);
    // The tag is tested before the component, so hitting ordinary scenery ends quietly and only a
    // tagged object without PickUp earns a warning.
    if (object.tag != delivery::kPickableTag) {
        return;
    }
    auto* pickUp = object.GetComponent<PickUp>();
    if (pickUp == nullptr) {
        engine::Debug::LogWarning("RayCast: '" + object.name +
                                  "' is tagged \"Pickable\" but has no PickUp; it cannot be carried");
        return;
    }
    // State changes only after every check has passed, so a failed cast leaves isHolding false and
    // the next press casts again.
    isHolding = true;
    pickUp->pickUp = true;
    current = engine::Ref<engine::GameObject>(&object);
    if (auto* ik = GetComponent<IKControl>()) {
        ik->Activate = true;
    }
    SetMayEnterVehicle(false);
}
