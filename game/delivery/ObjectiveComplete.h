// ObjectiveComplete: an objective marker's trigger. The player (isPlayer) or the truck (isVehicle,
// which gets a 22 x 0.5 x 15 drop-off area) entering it completes the objective once and removes
// the marker. isPlayer wins when both are set; with neither it never completes.
#pragma once

#include <string>

#include "engine/core/Behaviour.h"

class ObjectiveComplete final : public engine::Behaviour {
public:
    bool isPlayer = false;
    bool isVehicle = false;

    template <class V> void Reflect(V& v) {
        v.Field("isPlayer", isPlayer);
        v.Field("isVehicle", isVehicle);
    }

protected:
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    std::string tagName;
    // Destruction waits for the end of the frame: two tagged colliders entering in one physics
    // step must still report once.
    bool done = false;
};
