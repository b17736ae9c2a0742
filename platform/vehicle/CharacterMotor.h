// CharacterMotor: the player on foot. A dynamic Rigidbody that stays upright walks forward and back
// on the "Vertical" axis and turns on "Horizontal"; walls, closed doors and parked trucks stop it
// like any solid body. It climbs inclines (the solver lifts its box along the slope) and low steps
// up to `stepHeight` (a short lift when the feet meet an edge the knees clear).
//
// The walk changes the body's speed by at most `maxAcceleration` per second: a person leaning on a
// solid body pushes it with a person's force (its mass times that), not with whatever the solver
// needs to stop a body whose speed is set anew every step, which shoved parked trucks away.
#pragma once

#include "engine/core/Behaviour.h"

namespace platform {

class CharacterMotor final : public engine::Behaviour {
public:
    float walkSpeed = 3.5f;   // metres per second
    float turnSpeed = 150.0f; // degrees per second
    float stepHeight = 0.35f;
    float height = 1.7f;           // the box's height; its feet are at the object's origin
    float maxAcceleration = 60.0f; // metres per second squared, speeding up, slowing down and turning

    template <class V> void Reflect(V& v) {
        v.Field("walkSpeed", walkSpeed);
        v.Field("turnSpeed", turnSpeed);
        v.Field("stepHeight", stepHeight);
        v.Field("height", height);
        v.Field("maxAcceleration", maxAcceleration);
    }

    bool Grounded() const;

protected:
    void Awake() override;
    void FixedUpdate() override;
    void OnEnable() override { headingSet = false; }

private:
    float heading = 0.0f; // radians about +y, 0 along +z
    bool headingSet = false;
};

} // namespace platform
