// Detection: the player's input dispatcher. "Pick" carries or puts down (not while a ramp is in
// range); "Ramp" opens the ramp in range when it is closed and closes it when it is open.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class Detection final : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Object; // carries the DetectObject
    engine::Ref<engine::GameObject> Ramp;   // carries the DetectRamp

    template <class V> void Reflect(V& v) {
        v.Field("Object", Object);
        v.Field("Ramp", Ramp);
    }

protected:
    void Update() override;

private:
    bool isHolding = false;
    bool canPick = false;
    bool isOpen = false;
    bool canOpen = false;
};
