/*
 * Works out a widget's state and tint on demand. Nothing about the pointer is stored here: pressed
 * and highlighted are asked of the world's EventSystem, and interactability combines the widget's
 * own flag with its CanvasGroup result. CurrentTint maps the resulting state to a colour.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroup::Resolve(gameObject()).interactable;
}

Graphic* Selectable::TargetGraphic() const {
    if (Graphic* target = targetGraphic.Get()) {
        return target;
    }
    return GetComponent<Graphic>();
}

bool Selectable::IsPressed() const {
    const EventSystem* events = World::Require().FindService<EventSystem>();
    // A world without an event system reads as not pressed.
    return events != nullptr && events->IsPressing(*this);
}

bool Selectable::IsHighlighted() const {
    const EventSystem* events = World::Require().FindService<EventSystem>();
    return events != nullptr && events->IsHovering(*this);
}

SelectionState Selectable::currentSelectionState() const {
    // The order decides which state wins: disabled hides a press, and a press hides the hover that
    // usually comes with it.
    if (!IsInteractable()) {
        return SelectionState::Disabled;
    }
    if (IsPressed()) {
        return SelectionState::Pressed;
    }
    if (IsHighlighted()) {
        return SelectionState::Highlighted;
    }
    return SelectionState::Normal;
}

glm::vec4 Selectable::CurrentTint() const {
    if (transition != SelectionTransition::ColorTint) {
        return glm::vec4(1.0f);
    }
    glm::vec4 colour = normalColor;
    switch (currentSelectionState()) {
    case SelectionState::Normal:
        break;
    case SelectionState::Highlighted:
        colour = highlightedColor;
        break;
    case SelectionState::Pressed:
        colour = pressedColor;
        break;
    case SelectionState::Disabled:
        colour = disabledColor;
        break;
    }
    // A multiplier above 1 can brighten a dark tint, but each channel, alpha included, stops at 1.
    return glm::clamp(colour * colorMultiplier, glm::vec4(0.0f), glm::vec4(1.0f));
}

} // namespace engine
