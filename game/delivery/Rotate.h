// Rotate: spins its object about its own up axis, 10 x speed degrees per second.
#pragma once

#include "engine/core/Behaviour.h"

class Rotate final : public engine::Behaviour {
public:
    float speed = 1.0f;

    template <class V> void Reflect(V& v) { v.Field("speed", speed); }

protected:
    void Update() override;
};
