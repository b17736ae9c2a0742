// Ramp: a truck's loading ramp, opened and closed by the player's ramp detector. Its collider is off
// for one second after each change, so a detector still overlapping it sees a fresh entry and arms
// its button again; the incline shows one second after opening, if the ramp is still open then.
#pragma once

#include "engine/animation/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Ref.h"

class Ramp final : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> Incline;
    engine::Ref<engine::GameObject> PlayerPosition;

    template <class V> void Reflect(V& v) {
        v.Field("Incline", Incline);
        v.Field("PlayerPosition", PlayerPosition);
        v.Method("Open", &Ramp::Open);
        v.Method("Close", &Ramp::Close);
    }

    void Open();
    void Close();
    bool IsOpen() const { return rampOpen; }

protected:
    void Start() override;

private:
    void SetCollider(bool on);
    engine::Coroutine EnableCollider();
    engine::Coroutine ShowIncline();

    engine::Ref<engine::Animator> anim;
    bool rampOpen = false;
    engine::Ref<engine::GameObject> Player;
};
