// DetectRamp: the player's ramp-detection volume and its on-screen ramp button. A ramp entering it
// arms the button; OpenRamp and CloseRamp act on that ramp and disarm it until the ramp's collider
// comes back and enters again. Whether a press opens or closes is the ramp's own state (Toggle).
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"

class Ramp;

class DetectRamp final : public engine::Behaviour {
public:
    engine::Ref<engine::Image> Ramp_Button;
    engine::Ref<engine::GameObject> ramp;
    bool canOpen = false;
    bool isOpen = false; // what this detector did last: opened (true) or closed (false)

    template <class V> void Reflect(V& v) {
        v.Field("Ramp_Button", Ramp_Button);
        v.Method("OpenRamp", &DetectRamp::OpenRamp);
        v.Method("CloseRamp", &DetectRamp::CloseRamp);
    }

    void OpenRamp();
    void CloseRamp();
    // Opens the ramp in range when it is closed, closes it when it is open.
    void Toggle();
    // The Ramp of the ramp in range, or null (logged when the object has none).
    Ramp* RampInRange() const;

protected:
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    void ShowButton(bool show);
    void Operate(Ramp* r, bool open);
};
