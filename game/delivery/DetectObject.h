// DetectObject: the player's pick-detection volume and its on-screen pick button. The first
// carriable object to enter is remembered (the button shows); PickObject carries it, DropObject puts
// it down. While carrying, the volume is off and the player may not get into a truck.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"

class DetectObject final : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Player;
    engine::Ref<engine::Image> PickObject_Button;
    engine::Ref<engine::GameObject> currentPicked;
    bool canPick = false;
    bool isHolding = false;

    template <class V> void Reflect(V& v) {
        v.Field("Player", Player);
        v.Field("PickObject_Button", PickObject_Button);
        v.Method("PickObject", &DetectObject::PickObject);
        v.Method("DropObject", &DetectObject::DropObject);
    }

    void PickObject();
    void DropObject();

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    void ShowButton(bool show);
    void SetMayEnterVehicle(bool allowed);
    void SetHands(bool carrying);
};
