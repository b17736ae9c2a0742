/*
 * Turns pointer presses into a named button's down and up edges in VirtualInput. The held flag
 * pairs them: one down per hold, and one up when the pointer lifts or the component is disabled.
 * LateUpdate copies the target graphic's enabled state to the caption.
 */
#include "platform/input/VirtualButton.h"

#include "engine/data/ComponentRegistry.h"
#include "platform/input/VirtualInput.h"

ENGINE_REGISTER_COMPONENT_AS(platform::VirtualButton, "VirtualButton")

namespace platform {

void VirtualButton::OnPointerDown(const engine::PointerEventData&) {
    if (held || buttonName.empty() || !isActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    held = true;
    VirtualInput::SetButtonDown(buttonName);
}

void VirtualButton::OnPointerUp(const engine::PointerEventData&) {
    Release();
}

// A panel switched off under a finger lets its button go: nothing stays held down.
void VirtualButton::OnDisable() {
    Release();
}

void VirtualButton::Release() {
    // OnDisable also comes here with no press, and must not send an up edge then.
    if (!held) {
        return;
    }
    held = false;
    VirtualInput::SetButtonUp(buttonName);
}

void VirtualButton::LateUpdate() {
    engine::Graphic* caption = label.Get();
    const engine::Graphic* face = TargetGraphic();
    if (caption != nullptr && face != nullptr && caption != face && caption->enabled() != face->enabled()) {
        caption->SetEnabled(face->enabled());
    }
}

} // namespace platform
