// VehicleEnterExit: the player's side of getting into the truck. When "Use" goes down and
// `canEnterVehicle` is set, the player gets into the nearest truck whose driver's door is within
// that truck's reach; leaving is the truck's own business (VehicleController::Exit). Carrying an
// object clears `canEnterVehicle`, so a player never drives off with a box in hand.
#pragma once

#include "engine/core/Behaviour.h"

namespace platform {

class VehicleController;

class VehicleEnterExit final : public engine::Behaviour {
public:
    bool canEnterVehicle = true;

    template <class V> void Reflect(V& v) { v.Field("canEnterVehicle", canEnterVehicle); }

    // The truck whose driver's door is nearest and within its reach, or null.
    VehicleController* NearestVehicle() const;
    // Gets in when allowed and a truck is in reach; true when seated.
    bool TryEnter();

protected:
    void Update() override;
};

} // namespace platform
