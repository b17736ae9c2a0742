// VehicleEnterExit: the player's side of getting into the truck. When "Use" goes down and
// `canEnterVehicle` is set, the player gets into the nearest truck whose driver's door is within
// that truck's reach; leaving is the truck's own business (VehicleController::Exit). Carrying an
// object clears `canEnterVehicle`, so a player never drives off with a box in hand.
//
// `onVehicleInReach` fires when getting in becomes possible (a free truck's door in reach and
// entering allowed) and `onVehicleOutOfReach` when it stops being so, the player's going away
// (seated, switched off) included: scenes show and hide the enter button with them.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/data/PersistentEvent.h"

namespace platform {

class VehicleController;

class VehicleEnterExit final : public engine::Behaviour {
public:
    bool canEnterVehicle = true;
    engine::PersistentEvent<> onVehicleInReach;
    engine::PersistentEvent<> onVehicleOutOfReach;

    template <class V> void Reflect(V& v) {
        v.Field("canEnterVehicle", canEnterVehicle);
        v.Field("onVehicleInReach", onVehicleInReach);
        v.Field("onVehicleOutOfReach", onVehicleOutOfReach);
    }

    // The truck whose driver's door is nearest and within its reach, or null.
    VehicleController* NearestVehicle() const;
    // Gets in when allowed and a truck is in reach; true when seated.
    bool TryEnter();
    // Whether the last frame found getting in possible (what the events last said).
    bool VehicleInReach() const { return inReach; }

protected:
    void Update() override;
    void OnDisable() override;

private:
    void SetInReach(bool now);
    bool inReach = false;
};

} // namespace platform
