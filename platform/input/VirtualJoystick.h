// VirtualJoystick: the on-screen thumb stick. A finger that goes down in the stick's ring holds the
// movement axes ("Horizontal" right, "Vertical" up) at where it is from the ring's centre: at the
// ring's edge a full 1, halfway 0.5, beyond the edge clamped to the edge. The knob follows the finger
// within the ring. Lifting the finger (or the stick being switched off under it) puts the knob back
// in the centre and gives the axes back to the keys.
//
// The stick works the axes through VirtualInput, so the walker and the truck read it exactly as they
// read the keys. `deadZone` (a fraction of the radius) keeps a resting thumb from creeping.
#pragma once

#include <string>

#include <glm/vec2.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/ui/Selectable.h"

namespace platform {

class VirtualJoystick final : public engine::Selectable {
public:
    engine::Ref<engine::RectTransform> knob;
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    float deadZone = 0.08f;

    template <class V> void Reflect(V& v) {
        ReflectSelectable<VirtualJoystick>(v);
        v.Field("knob", knob);
        v.Field("horizontalAxis", horizontalAxis);
        v.Field("verticalAxis", verticalAxis);
        v.Field("deadZone", deadZone);
    }

    // The stick's deflection now, each component -1..1 (zero when no finger holds it).
    glm::vec2 Value() const { return value; }
    bool IsHeld() const { return pointer >= 0; }

protected:
    void OnPointerDown(const engine::PointerEventData& event) override;
    void OnDrag(const engine::PointerEventData& event) override;
    void OnPointerUp(const engine::PointerEventData& event) override;
    void OnDisable() override;

private:
    void Follow(const glm::vec2& screenPoint);
    void Release();
    int pointer = -1; // the finger that holds the stick
    glm::vec2 value{0.0f};
};

} // namespace platform
