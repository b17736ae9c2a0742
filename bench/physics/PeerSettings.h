// The physics settings the Godot comparisons set on our side, read from "--name=value" options
// (bench/physics/run-godot-compare.sh says why each value matches Godot's).
//   --sleep-delay=S      seconds a body rests before it sleeps
//   --linear-sleep=V     m/s, and --angular-sleep=W rad/s, below which a body rests
//   --friction=F         every collider's friction (Bullet multiplies the two of a contact)
//   --drag=D             every body's linear drag, and --angular-drag=A its angular drag
// Each is left at the engine's own when absent.
#pragma once

#include <cstdlib>
#include <cstring>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace peer {

// The physics settings a run may set; a negative value keeps the engine's own.
struct Settings {
    double sleepDelay = -1.0;
    double linearSleep = -1.0;
    double angularSleep = -1.0;
    double friction = -1.0;
    double drag = -1.0;
    double angularDrag = -1.0;
};

inline double SettingOption(int argc, char** argv, const char* name) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0) {
            return std::atof(argv[i] + length);
        }
    }
    return -1.0;
}

inline Settings ReadSettings(int argc, char** argv) {
    Settings s;
    s.sleepDelay = SettingOption(argc, argv, "--sleep-delay=");
    s.linearSleep = SettingOption(argc, argv, "--linear-sleep=");
    s.angularSleep = SettingOption(argc, argv, "--angular-sleep=");
    s.friction = SettingOption(argc, argv, "--friction=");
    s.drag = SettingOption(argc, argv, "--drag=");
    s.angularDrag = SettingOption(argc, argv, "--angular-drag=");
    return s;
}

// Damping goes through the bodies' own fields, before their first step.
inline void SetDamping(const Settings& s, engine::Rigidbody& body) {
    if (s.drag >= 0.0) {
        body.drag = static_cast<float>(s.drag);
    }
    if (s.angularDrag >= 0.0) {
        body.angularDrag = static_cast<float>(s.angularDrag);
    }
}

// The world's sleep settings and every collider's friction, once the scene is built (colliders made
// later keep the engine's default friction).
inline void ApplySettings(const Settings& s) {
    if (s.sleepDelay >= 0.0) {
        engine::Physics::SetSleepDelay(static_cast<float>(s.sleepDelay));
    }
    if (s.linearSleep >= 0.0 || s.angularSleep >= 0.0) {
        engine::Physics::SetSleepThresholds(s.linearSleep >= 0.0 ? static_cast<float>(s.linearSleep)
                                                                 : engine::Physics::sleepLinearThreshold(),
                                            s.angularSleep >= 0.0 ? static_cast<float>(s.angularSleep)
                                                                  : engine::Physics::sleepAngularThreshold());
    }
    if (s.friction >= 0.0) {
        for (engine::Collider* collider : engine::FindObjectsOfType<engine::Collider>(true)) {
            collider->friction = static_cast<float>(s.friction);
        }
    }
}

} // namespace peer
