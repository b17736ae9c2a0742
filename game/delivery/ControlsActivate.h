// ControlsActivate: shows the on-foot control panel exactly while the truck panel is hidden.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class ControlsActivate final : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> PlayerControls;
    engine::Ref<engine::GameObject> TruckControls;

    template <class V> void Reflect(V& v) {
        v.Field("PlayerControls", PlayerControls);
        v.Field("TruckControls", TruckControls);
    }

protected:
    void Update() override;
};
