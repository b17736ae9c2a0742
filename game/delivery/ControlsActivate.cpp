/*
 * Each frame sets the on-foot panel to the opposite of the truck panel's own active flag, and does
 * nothing unless both references are set.
 */
#include "game/delivery/ControlsActivate.h"

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT(ControlsActivate)

void ControlsActivate::Update() {
    if (PlayerControls && TruckControls) {
        PlayerControls->SetActive(!TruckControls->activeSelf());
    }
}
