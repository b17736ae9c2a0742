// Lumo_ModelTurner: turns its object about the vertical axis, so a model on a selection stand
// shows all its sides. Real time: a store or pause that slows the game does not stop the stand.
#pragma once

#include "engine/core/Behaviour.h"

class Lumo_ModelTurner final : public engine::Behaviour {
public:
    float DegreesPerSecond = 30.0f;

    template <class V> void Reflect(V& v) { v.Field("DegreesPerSecond", DegreesPerSecond); }

protected:
    void Update() override;
};
