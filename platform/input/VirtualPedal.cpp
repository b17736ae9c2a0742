#include "platform/input/VirtualPedal.h"

#include "engine/data/ComponentRegistry.h"
#include "platform/input/VirtualInput.h"

ENGINE_REGISTER_COMPONENT_AS(platform::VirtualPedal, "VirtualPedal")

namespace platform {

void VirtualPedal::OnPointerDown(const engine::PointerEventData& event) {
    if (pointer >= 0 || axisName.empty() || !isActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    pointer = event.pointerId;
    VirtualInput::HoldAxis(axisName, this, value);
}

void VirtualPedal::OnPointerUp(const engine::PointerEventData& event) {
    if (event.pointerId == pointer) {
        Release();
    }
}

// A panel switched off under a finger lets its pedal go: the truck does not drive on by itself.
void VirtualPedal::OnDisable() {
    Release();
}

void VirtualPedal::Release() {
    if (pointer < 0) {
        return;
    }
    pointer = -1;
    VirtualInput::ReleaseAxis(axisName, this);
}

} // namespace platform
