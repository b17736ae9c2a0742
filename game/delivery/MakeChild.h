// MakeChild: attaches a loading area to the player ("PlayerObjectivePosition") or to the truck
// ("VehicleObjectivePosition", sized by the anchor's TruckID, its arrow marker moved to
// "ArrowPosition"). isPlayer wins when both are set. An anchor that is not there yet (a truck still
// inactive) is looked for again each time the component is enabled.
#pragma once

#include <glm/vec3.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class MakeChild final : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> arrowPosition; // filled in by the component
    bool isPlayer = false;
    bool isVehicle = false;
    engine::Ref<engine::GameObject> marker;

    template <class V> void Reflect(V& v) {
        v.Field("arrowPosition", arrowPosition);
        v.Field("isPlayer", isPlayer);
        v.Field("isVehicle", isVehicle);
        v.Field("marker", marker);
    }

    // The loading-area size for a truck body.
    static glm::vec3 AreaSize(int truckId);
    bool Attached() const { return attached; }

protected:
    void OnEnable() override;
    void Start() override;

private:
    void Attach();

    engine::Ref<engine::GameObject> objectivePosition;
    bool started = false;
    bool attached = false;
};
