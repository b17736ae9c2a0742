/*
 * Turns one finger's position in the ring into two axis values held in VirtualInput. OnPointerDown
 * claims the stick by storing the pointer id, OnDrag and OnPointerUp ignore other ids, and
 * Release, also run on disable, centres the knob and frees both axes. A pointer of -1 means the
 * stick is free.
 */
#include "platform/input/VirtualJoystick.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/ui/UILayout.h"
#include "platform/input/VirtualInput.h"

ENGINE_REGISTER_COMPONENT_AS(platform::VirtualJoystick, "VirtualJoystick")

namespace platform {

void VirtualJoystick::OnPointerDown(const engine::PointerEventData& event) {
    // A second finger landing on a held stick does not take it over.
    if (pointer >= 0 || !isActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    pointer = event.pointerId;
    Follow(event.position);
}

void VirtualJoystick::OnDrag(const engine::PointerEventData& event) {
    if (event.pointerId == pointer) {
        Follow(event.position);
    }
}

void VirtualJoystick::OnPointerUp(const engine::PointerEventData& event) {
    if (event.pointerId == pointer) {
        Release();
    }
}

void VirtualJoystick::OnDisable() {
    Release();
}

void VirtualJoystick::Follow(const glm::vec2& screenPoint) {
    engine::RectTransform* ring = gameObject().rectTransform();
    glm::vec2 local;
    if (ring == nullptr || !engine::UILayout::ScreenPointToLocalPoint(*ring, screenPoint, local)) {
        return;
    }
    const engine::UIRect rect = engine::UILayout::GetRect(*ring);
    const float radius = 0.5f * std::min(rect.width(), rect.height());
    // Written so that NaN is refused along with zero and negative radii, before the divisions
    // below.
    if (!(radius > 0.0f)) {
        return;
    }
    glm::vec2 offset = local - rect.center();
    const float length = std::hypot(offset.x, offset.y);
    // With radius 100, an offset of (300, 400) has length 500 and becomes (60, 80), giving a value
    // of (0.6, 0.8).
    if (length > radius) {
        offset *= radius / length;
    }
    if (engine::RectTransform* k = knob.Get()) {
        k->anchoredPosition = offset;
    }
    value = offset / radius;
    // The knob still follows inside the dead zone, and the axes are held at 0 rather than
    // released, so the keys stay overridden.
    if (length < deadZone * radius) {
        value = glm::vec2(0.0f);
    }
    VirtualInput::HoldAxis(horizontalAxis, this, value.x);
    VirtualInput::HoldAxis(verticalAxis, this, value.y);
}

void VirtualJoystick::Release() {
    if (pointer < 0) {
        return;
    }
    pointer = -1;
    value = glm::vec2(0.0f);
    if (engine::RectTransform* k = knob.Get()) {
        k->anchoredPosition = glm::vec2(0.0f);
    }
    VirtualInput::ReleaseAxis(horizontalAxis, this);
    VirtualInput::ReleaseAxis(verticalAxis, this);
}

} // namespace platform
