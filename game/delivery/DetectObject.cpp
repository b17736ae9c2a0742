#include "game/delivery/DetectObject.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "game/delivery/DeliveryTags.h"
#include "game/delivery/IKControl.h"
#include "game/delivery/PickUp.h"
#include "platform/vehicle/VehicleEnterExit.h"

ENGINE_REGISTER_COMPONENT(DetectObject)

void DetectObject::Start() {
    if (auto* box = GetComponent<engine::BoxCollider>()) {
        box->isTrigger = true;
        box->center = {0.0f, 0.0f, 0.0f};
        box->size = {1.0f, 1.5f, 1.5f};
    }
    ShowButton(false);
    canPick = false;
    isHolding = false;
    currentPicked = {};
}

// The button belongs to the player on screen: a player switched off (seated in the truck, or
// another courier's turn) takes it away, and one switched on with a box in its hands brings it back.
void DetectObject::OnEnable() {
    if (isHolding) {
        ShowButton(true);
    }
}

void DetectObject::OnDisable() {
    ShowButton(false);
}

void DetectObject::ShowButton(bool show) {
    if (engine::Image* image = PickObject_Button.Get()) {
        image->SetEnabled(show);
    }
}

void DetectObject::SetMayEnterVehicle(bool allowed) {
    if (Player) {
        if (auto* enterExit = Player->GetComponent<platform::VehicleEnterExit>()) {
            enterExit->canEnterVehicle = allowed;
        }
    }
}

void DetectObject::SetHands(bool carrying) {
    if (Player) {
        if (auto* ik = Player->GetComponent<IKControl>()) {
            ik->Activate = carrying;
        }
    }
}

// While carrying, the volume is off: switching it off ends its overlaps with exits, which must not
// make the detector forget what it carries.
void DetectObject::OnTriggerEnter(engine::Collider& other) {
    if (isHolding) {
        return;
    }
    engine::GameObject& object = other.gameObject();
    if (object.tag == delivery::kPickableTag && !currentPicked) {
        ShowButton(true);
        canPick = true;
        currentPicked = engine::Ref<engine::GameObject>(&object);
    } else if (object.tag == delivery::kTempTag) {
        ShowButton(false);
        canPick = false;
        currentPicked = {};
    }
}

void DetectObject::OnTriggerExit(engine::Collider& other) {
    if (isHolding) {
        return;
    }
    const std::string& tag = other.gameObject().tag;
    if (tag == delivery::kPickableTag || tag == delivery::kTempTag) {
        ShowButton(false);
        canPick = false;
        currentPicked = {};
    }
}

void DetectObject::PickObject() {
    // Right after a drop canPick may still be set with nothing remembered: nothing to carry.
    engine::GameObject* object = currentPicked.Get();
    if (object == nullptr) {
        return;
    }
    auto* pickUp = object->GetComponent<PickUp>();
    if (pickUp == nullptr) {
        engine::Debug::LogWarning("DetectObject: '" + object->name +
                                  "' is tagged \"Pickable\" but has no PickUp; it cannot be carried");
        return;
    }
    isHolding = true;
    pickUp->pickUp = true;
    SetHands(true);
    if (auto* box = GetComponent<engine::BoxCollider>()) {
        box->SetEnabled(false);
    }
    SetMayEnterVehicle(false);
    ShowButton(true);
}

void DetectObject::DropObject() {
    // A carried object that was destroyed meanwhile still gives the player back its detector,
    // hands and the truck.
    isHolding = false;
    SetHands(false);
    if (engine::GameObject* object = currentPicked.Get()) {
        if (auto* pickUp = object->GetComponent<PickUp>()) {
            pickUp->pickUp = false;
        }
    }
    currentPicked = {};
    if (auto* box = GetComponent<engine::BoxCollider>()) {
        box->SetEnabled(true);
    }
    SetMayEnterVehicle(true);
    ShowButton(false);
}
