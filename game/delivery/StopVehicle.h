// StopVehicle: a stop zone on the road. A truck entering it loses control for three seconds (game
// time); the zone re-arms only once a truck has left it, so it stops a truck once per pass.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Ref.h"

namespace platform {
class VehicleController;
}

class StopVehicle final : public engine::Behaviour {
public:
    template <class V> void Reflect(V&) {}

    bool Armed() const { return activate; }

protected:
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    engine::Coroutine Release(engine::Ref<platform::VehicleController> truck);
    bool activate = true;
};
