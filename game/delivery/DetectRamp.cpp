/*
 * Trigger events remember the ramp in range and arm the button; OpenRamp, CloseRamp and Toggle all
 * go through Operate, which acts on that ramp and then disarms. Detection reads `canOpen` and
 * `isOpen` each frame and calls Toggle.
 */
#include "game/delivery/DetectRamp.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "game/delivery/DeliveryTags.h"
#include "game/delivery/Ramp.h"

ENGINE_REGISTER_COMPONENT(DetectRamp)

void DetectRamp::Start() {
    if (auto* box = GetComponent<engine::BoxCollider>()) {
        box->isTrigger = true;
        box->center = {0.0f, 0.0f, 0.0f};
        // Start overwrites whatever centre and size the collider was given in the scene.
        box->size = {1.0f, 1.5f, 1.5f};
    }
    ShowButton(false);
    canOpen = false;
    isOpen = false;
    ramp = {};
}

void DetectRamp::ShowButton(bool show) {
    if (engine::Image* image = Ramp_Button.Get()) {
        image->SetEnabled(show);
    }
}

void DetectRamp::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().tag != delivery::kRampTag) {
        return;
    }
    ShowButton(true);
    canOpen = true;
    ramp = engine::Ref<engine::GameObject>(&other.gameObject());
}

void DetectRamp::OnTriggerExit(engine::Collider& other) {
    if (other.gameObject().tag != delivery::kRampTag) {
        return;
    }
    ShowButton(false);
    canOpen = false;
    ramp = {};
}

// Resolves the reference on each call, so a ramp destroyed while in range yields null instead of a
// stale pointer.
Ramp* DetectRamp::RampInRange() const {
    engine::GameObject* object = ramp.Get();
    if (object == nullptr) {
        return nullptr;
    }
    auto* r = object->GetComponent<Ramp>();
    if (r == nullptr) {
        engine::Debug::LogWarning("DetectRamp: '" + object->name + "' is tagged \"Ramp\" but has no Ramp");
    }
    return r;
}

void DetectRamp::Operate(Ramp* r, bool open) {
    isOpen = open;
    if (r != nullptr) {
        if (open) {
            r->Open();
        } else {
            r->Close();
        }
    }
    // Forgetting the ramp here means a second press finds nothing to act on until another trigger
    // entry. Callers must therefore fetch the Ramp before calling, as all three do.
    ramp = {};
    canOpen = false;
    ShowButton(false);
}

void DetectRamp::OpenRamp() {
    Operate(RampInRange(), true);
}

void DetectRamp::CloseRamp() {
    Operate(RampInRange(), false);
}

void DetectRamp::Toggle() {
    Ramp* r = RampInRange();
    // The null test comes first so that IsOpen is called only on a real ramp.
    Operate(r, r == nullptr || !r->IsOpen());
}
