/*
 * Passes the game's static calls on to the PhysicsWorld service of the world in force.
 * PhysicsWorld::Get() looks the service up again on each call, so nothing is cached here and a
 * change of world needs no reset. Setters change state on that service, which also does the range
 * checks for layers and sleep values. Queries take the same path, and the service brings its own
 * data up to date before it answers.
 */
#include "engine/physics/Physics.h"

#include "engine/physics/PhysicsWorld.h"

namespace engine {

glm::vec3 Physics::gravity() {
    return PhysicsWorld::Get().gravity();
}

void Physics::SetGravity(const glm::vec3& value) {
    PhysicsWorld::Get().SetGravity(value);
}

bool Physics::queriesHitTriggers() {
    return PhysicsWorld::Get().queriesHitTriggers;
}

// A plain flag, read when a query given UseGlobal runs; queries given Ignore or Collide do not
// look at it.
void Physics::SetQueriesHitTriggers(bool value) {
    PhysicsWorld::Get().queriesHitTriggers = value;
}

bool Physics::autoSyncTransforms() {
    return PhysicsWorld::Get().autoSyncTransforms;
}

void Physics::SetAutoSyncTransforms(bool value) {
    PhysicsWorld::Get().autoSyncTransforms = value;
}

float Physics::sleepDelay() {
    return PhysicsWorld::Get().sleepDelay();
}

void Physics::SetSleepDelay(float seconds) {
    PhysicsWorld::Get().SetSleepDelay(seconds);
}

float Physics::sleepLinearThreshold() {
    return PhysicsWorld::Get().sleepLinearThreshold();
}

float Physics::sleepAngularThreshold() {
    return PhysicsWorld::Get().sleepAngularThreshold();
}

void Physics::SetSleepThresholds(float linear, float angular) {
    PhysicsWorld::Get().SetSleepThresholds(linear, angular);
}

void Physics::SyncTransforms() {
    PhysicsWorld::Get().SyncTransforms();
}

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    PhysicsWorld::Get().IgnoreLayerCollision(layerA, layerB, ignore);
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
    return PhysicsWorld::Get().GetIgnoreLayerCollision(layerA, layerB);
}

std::optional<RaycastHit> Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction,
                                           float maxDistance, int layerMask,
                                           QueryTriggerInteraction triggers) {
    return PhysicsWorld::Get().Raycast(origin, direction, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction triggers) {
    // Built on the optional form, so both overloads give the same answer; hit is written only on
    // success and keeps the caller's old contents on a miss.
    std::optional<RaycastHit> found = Raycast(origin, direction, maxDistance, layerMask, triggers);
    if (!found) {
        return false;
    }
    hit = *found;
    return true;
}

std::vector<Collider*> Physics::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                           const glm::quat& rotation, int layerMask,
                                           QueryTriggerInteraction triggers) {
    return PhysicsWorld::Get().OverlapBox(center, halfExtents, rotation, layerMask, triggers);
}

} // namespace engine
