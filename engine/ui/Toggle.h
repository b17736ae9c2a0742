// Toggle: an on/off switch flipped by a click. Its `graphic` (the check mark) is enabled exactly
// while it is on; onValueChanged runs only on a change, with the new state.
#pragma once

#include "engine/core/Ref.h"
#include "engine/data/PersistentEvent.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Toggle final : public Selectable {
public:
    Ref<Graphic> graphic;
    PersistentEvent<bool> onValueChanged;

    bool isOn() const { return on; }
    void SetIsOn(bool value);
    void SetIsOnWithoutNotify(bool value);

    template <class V> void Reflect(V& v) {
        ReflectSelectable<Toggle>(v);
        v.Field("graphic", graphic);
        v.Field("isOn", on);
        v.Field("onValueChanged", onValueChanged);
        v.Method("SetIsOn", &Toggle::SetIsOn);
    }

protected:
    void OnEnable() override;
    void OnPointerClick(const PointerEventData& event) override;

private:
    void Set(bool value, bool notify);
    void UpdateGraphic();

    bool on = true;
};

} // namespace engine
