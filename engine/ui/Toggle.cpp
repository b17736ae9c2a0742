/*
 * Keeps an on/off state, its mark and its listeners in step: clicks and both setters go through
 * Set, which stores the state and refreshes the mark before listeners run.
 */
#include "engine/ui/Toggle.h"

#include "engine/data/ComponentRegistry.h"
#include "engine/ui/Graphic.h"

namespace engine {

void Toggle::Set(bool value, bool notify) {
    const bool changed = on != value;
    on = value;
    UpdateGraphic();
    if (notify && changed) {
        onValueChanged.Invoke(on);
    }
}

void Toggle::SetIsOn(bool value) {
    Set(value, true);
}

void Toggle::SetIsOnWithoutNotify(bool value) {
    Set(value, false);
}

void Toggle::UpdateGraphic() {
    if (Graphic* mark = graphic.Get()) {
        mark->SetEnabled(on);
    }
}

void Toggle::OnEnable() {
    // Reflect writes the state field directly, so the mark is synchronised here.
    UpdateGraphic();
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (isActiveAndEnabled() && IsInteractable()) {
        Set(!on, true);
    }
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::Toggle, "Toggle")
