// TruckEnterExit: the enter-truck button's image, hidden at start; Show and Hide are bound by scene
// data (the truck's enter zone, for instance).
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"

class TruckEnterExit final : public engine::Behaviour {
public:
    engine::Ref<engine::Image> CarEnterButton;

    template <class V> void Reflect(V& v) {
        v.Field("CarEnterButton", CarEnterButton);
        v.Method("Show", &TruckEnterExit::Show);
        v.Method("Hide", &TruckEnterExit::Hide);
    }

    void Show();
    void Hide();

protected:
    void Start() override;
};
