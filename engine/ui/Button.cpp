#include "engine/ui/Button.h"

#include "engine/data/ComponentRegistry.h"

namespace engine {

void Button::OnPointerClick(const PointerEventData&) {
    // Checked at the click itself: a button locked between down and up does not fire.
    if (isActiveAndEnabled() && IsInteractable()) {
        onClick.Invoke();
    }
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::Button, "Button")
