// Selectable: the base of the widgets the pointer works (Button, Slider, Toggle). The event system
// sends pointer events to the nearest active, enabled selectable at or above the graphic that was
// hit; a selectable that is not interactable (itself or through a CanvasGroup) still catches the
// pointer, so nothing below it fires, but it does nothing itself.
//
// Its look is a tint that the renderer multiplies into the target graphic's colour: normal,
// highlighted (a pointer over it), pressed (a pointer went down on it and is over it) or disabled.
#pragma once

#include <glm/vec4.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Enums.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Records.h"

namespace engine {

class EventSystem;

class Selectable : public Behaviour {
public:
    bool interactable = true;
    SelectionTransition transition = SelectionTransition::ColorTint;
    glm::vec4 normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
    // The graphic that takes the tint; none means the first graphic on this object.
    Ref<Graphic> targetGraphic;

    void SetInteractable(bool value) { interactable = value; }
    // interactable, and allowed by every CanvasGroup above.
    bool IsInteractable() const;
    Graphic* TargetGraphic() const;
    // Pointer state, as the event system last saw it.
    bool IsPressed() const;
    bool IsHighlighted() const;
    SelectionState currentSelectionState() const;
    // The colour to multiply into the target graphic's (white without a colour-tint transition).
    glm::vec4 CurrentTint() const;

protected:
    Selectable() = default;

    // Called by the event system only, on the selectable that the pointer's hit resolved to.
    friend class EventSystem;
    virtual void OnPointerEnter(const PointerEventData&) {}
    virtual void OnPointerExit(const PointerEventData&) {}
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    // Up over the same selectable that got the down.
    virtual void OnPointerClick(const PointerEventData&) {}
    // Every move of a pointer that went down on this selectable, wherever it is now.
    virtual void OnDrag(const PointerEventData&) {}

    template <class Self, class V> void ReflectSelectable(V& v) {
        v.Field("interactable", interactable);
        v.Field("transition", transition);
        v.Field("normalColor", normalColor);
        v.Field("highlightedColor", highlightedColor);
        v.Field("pressedColor", pressedColor);
        v.Field("disabledColor", disabledColor);
        v.Field("colorMultiplier", colorMultiplier);
        v.Field("targetGraphic", targetGraphic);
        // Pointers to base members are converted so that the registry sees methods of Self.
        v.Method("SetInteractable", static_cast<void (Self::*)(bool)>(&Selectable::SetInteractable));
        v.Method("SetEnabled", static_cast<void (Self::*)(bool)>(&Behaviour::SetEnabled));
    }
};

} // namespace engine
