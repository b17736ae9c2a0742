// VirtualPedal: an on-screen control that holds one movement axis at a fixed value while a finger
// presses it: the truck's accelerator ("Vertical" at 1), its brake / reverse ("Vertical" at -1), the
// steering buttons ("Horizontal" at -1 and 1). Several pedals on one axis add up through
// VirtualInput (left and right held together cancel). Lifting the finger, wherever it has slid to,
// lets the axis go, so the truck coasts and brakes as it does when the keys are released.
#pragma once

#include <string>

#include "engine/ui/Selectable.h"

namespace platform {

class VirtualPedal final : public engine::Selectable {
public:
    std::string axisName = "Vertical";
    float value = 1.0f;

    template <class V> void Reflect(V& v) {
        ReflectSelectable<VirtualPedal>(v);
        v.Field("axisName", axisName);
        v.Field("value", value);
    }

    bool IsHeld() const { return pointer >= 0; }

protected:
    void OnPointerDown(const engine::PointerEventData& event) override;
    void OnPointerUp(const engine::PointerEventData& event) override;
    void OnDisable() override;

private:
    void Release();
    int pointer = -1;
};

} // namespace platform
