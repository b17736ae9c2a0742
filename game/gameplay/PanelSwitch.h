// Lumo_PanelSwitch: shows or hides its own object, for buttons that open and close a panel (the
// settings panel of the pause screen) through their configured click listeners.
#pragma once

#include "engine/core/Behaviour.h"

class Lumo_PanelSwitch final : public engine::Behaviour {
public:
    void Show();
    void Hide();

    template <class V> void Reflect(V& v) {
        v.Method("Show", &Lumo_PanelSwitch::Show);
        v.Method("Hide", &Lumo_PanelSwitch::Hide);
    }
};
