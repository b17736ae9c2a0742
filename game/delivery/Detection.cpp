/*
 * Polls both detectors each frame, copies their flags and turns button presses into calls on them.
 * The flags are copied before either press is handled, and "Pick" needs canOpen false while "Ramp"
 * needs it true, so at most one action runs per frame.
 */
#include "game/delivery/Detection.h"

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "game/delivery/DetectObject.h"
#include "game/delivery/DetectRamp.h"
#include "platform/input/VirtualInput.h"

ENGINE_REGISTER_COMPONENT(Detection)

void Detection::Update() {
    DetectObject* picker = Object ? Object->GetComponent<DetectObject>() : nullptr;
    DetectRamp* ramps = Ramp ? Ramp->GetComponent<DetectRamp>() : nullptr;
    if (picker != nullptr) {
        isHolding = picker->isHolding;
        canPick = picker->canPick;
    }
    if (ramps != nullptr) {
        isOpen = ramps->isOpen;
        canOpen = ramps->canOpen;
    }
    if (picker != nullptr && platform::VirtualInput::GetButtonDown("Pick") && canPick && !canOpen) {
        if (isHolding) {
            picker->DropObject();
        } else {
            picker->PickObject();
        }
    }
    if (ramps != nullptr && platform::VirtualInput::GetButtonDown("Ramp") && canOpen) {
        ramps->Toggle();
    }
}
