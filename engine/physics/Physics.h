// Physics: the game's entry to the physics world of the world in force (ray casts, overlap tests,
// gravity, the layer collision matrix). Every setting belongs to that world: a fresh world starts
// from the defaults again.
#pragma once

#include <limits>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/Enums.h"
#include "engine/physics/Records.h"

namespace engine {

class Collider;

class Physics {
public:
    // Layer 2 is the one ray casts pass through by default.
    static constexpr int IgnoreRaycastLayer = 2;
    static constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycastLayer);
    static constexpr int AllLayers = ~0;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // Metres per second squared; (0, -9.81, 0) in a new world.
    static glm::vec3 gravity();
    static void SetGravity(const glm::vec3& value);

    // Whether queries given QueryTriggerInteraction::UseGlobal report triggers (true in a new world).
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool value);
    // Whether every query first brings all colliders up to their transforms (false in a new world:
    // queries see the last fixed step, plus colliders that joined since).
    static bool autoSyncTransforms();
    static void SetAutoSyncTransforms(bool value);
    static void SyncTransforms();

    // Seconds a body must stay below the sleep speeds before it falls asleep (0.5 in a new world;
    // 0 keeps every body awake). A sleeping body costs almost nothing until something wakes it.
    static float sleepDelay();
    static void SetSleepDelay(float seconds);
    // Speeds below which a body counts as resting: metres per second and radians per second (0.25
    // and 0.3 in a new world). Both must hold for the whole delay.
    static float sleepLinearThreshold();
    static float sleepAngularThreshold();
    static void SetSleepThresholds(float linear, float angular);

    // Layers are 0..31 (GameObject::layer). Ignored pairs neither collide nor trigger.
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);

    // The nearest collider hit by the ray from `origin` along `direction` within `maxDistance`, on a
    // layer in `layerMask`. A ray that starts inside a collider does not hit that collider.
    static std::optional<RaycastHit>
    Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance = Infinity,
            int layerMask = DefaultRaycastLayers,
            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // The colliders that share a point with the box; the pointers are valid for the current call only.
    static std::vector<Collider*>
    OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
               const glm::quat& rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f), int layerMask = AllLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
};

} // namespace engine
