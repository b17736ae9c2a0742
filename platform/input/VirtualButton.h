// VirtualButton: an on-screen button that holds one of the named virtual buttons ("Use", "Pick",
// "Ramp", ...) down while a finger or the mouse presses it, through the same VirtualInput that the
// keys feed. A press counts only where the pointer can hit the button's graphic, so an image that
// its owner switched off (nothing to pick, no ramp in reach) cannot be pressed.
//
// `label` (a Text child, say) is shown exactly while the target graphic is: the game switches the
// button's image on and off, and the caption goes with it.
#pragma once

#include <string>

#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace platform {

class VirtualButton final : public engine::Selectable {
public:
    std::string buttonName;
    engine::Ref<engine::Graphic> label;

    template <class V> void Reflect(V& v) {
        ReflectSelectable<VirtualButton>(v);
        v.Field("buttonName", buttonName);
        v.Field("label", label);
    }

    // Whether this button holds its virtual button down now.
    bool IsHeld() const { return held; }

protected:
    void OnPointerDown(const engine::PointerEventData& event) override;
    void OnPointerUp(const engine::PointerEventData& event) override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    void Release();
    bool held = false;
};

} // namespace platform
