// PhysicsWorld: the Bullet world of one engine World, as an engine service.
//
// Each fixed step (after the FixedUpdate hooks) it brings Bullet up to date with the transforms
// (colliders follow their objects and parents; kinematic bodies and body-less colliders are moved by
// their transforms), takes exactly one Bullet step of Time::fixedDeltaTime, writes the poses of
// dynamic bodies back to their transforms and sends the trigger enters and exits. In the animation
// phase it smooths interpolated bodies between the two latest steps.
//
// Game code uses the Physics facade; the service is reached directly by benchmarks and by platform
// code that builds on Bullet (bulletWorld()).
//
// Sections: service hooks; settings; queries; membership (called by Collider and Rigidbody); sync.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/World.h"
#include "engine/physics/Enums.h"
#include "engine/physics/Records.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionObject;
class btCollisionObjectWrapper;
class btCollisionShape;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btManifoldPoint;
class btSequentialImpulseConstraintSolver;

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;
class TriggerTracker;
struct Pose;

namespace detail {
struct BulletTag;
class PairFilter;
} // namespace detail

class PhysicsWorld final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Physics;
    static constexpr int kLayerCount = 32;

    PhysicsWorld();
    ~PhysicsWorld() override;

    // The physics world of the world in force, created on first use.
    static PhysicsWorld& Get();

    // --- service hooks ---------------------------------------------------------------------------
    void FixedStep() override;
    void Animate() override;
    void Shutdown() override;

    // --- settings ----------------------------------------------------------------------------------
    glm::vec3 gravity() const { return gravityValue; }
    void SetGravity(const glm::vec3& value);
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    bool LayersCollide(int layerA, int layerB) const {
        return (layerMasks[static_cast<std::size_t>(layerA & 31)] >> (layerB & 31) & 1u) != 0;
    }
    bool queriesHitTriggers = true;
    float sleepDelay() const;
    void SetSleepDelay(float seconds);
    float sleepLinearThreshold() const { return linearSleep; }
    float sleepAngularThreshold() const { return angularSleep; }
    void SetSleepThresholds(float linear, float angular);
    // On: the contact solver runs Bullet's own rows and order, for comparisons in tests and
    // benchmarks (off in a new world).
    void UseReferenceSolver(bool on);
    // Queries read the state of the last fixed step (plus colliders added since); with this on they
    // first bring every collider up to its transform, at the cost of a pass over all of them.
    bool autoSyncTransforms = false;

    // --- queries -----------------------------------------------------------------------------------
    std::optional<RaycastHit> Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                      int layerMask, QueryTriggerInteraction triggers);
    // Colliders whose boxes share a point with the given box, in the order they joined the world.
    std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                      const glm::quat& rotation, int layerMask,
                                      QueryTriggerInteraction triggers);
    // Brings Bullet up to date with every transform now (each fixed step does this itself).
    void SyncTransforms();

    // The Bullet world, for platform code that adds its own Bullet objects (vehicles, ghosts). It
    // refreshes the bounding boxes of awake objects only: after moving a static or sleeping object of
    // your own, call updateSingleAabb on it.
    btDiscreteDynamicsWorld& bulletWorld() { return *dynamics; }

    struct Statistics {
        std::size_t colliders = 0;
        std::size_t bodies = 0;
        std::size_t triggerCandidates = 0; // pairs of bounding boxes that touch with a trigger among them
        std::size_t triggerOverlaps = 0;   // collider pairs that overlap now
    };
    Statistics statistics() const;

    // Time spent in each part of the fixed steps so far (steady clock), for benchmarks.
    struct Timings {
        double syncSeconds = 0.0;      // transforms into Bullet
        double stepSeconds = 0.0;      // Bullet's own step
        double writeBackSeconds = 0.0; // simulated poses back to the transforms
        double triggerSeconds = 0.0;   // trigger tests and their messages
        std::int64_t steps = 0;
    };
    const Timings& timings() const { return spent; }
    void ResetTimings() { spent = {}; }

    // --- membership: called by Collider and Rigidbody as they become active and enabled or not -----
    void Add(Collider& collider);
    void Remove(Collider& collider);
    void Destroyed(Collider& collider);
    // A collider freed without its hooks (a world closing): it leaves without messages.
    void Forget(Collider& collider);
    void Add(Rigidbody& body);
    void Remove(Rigidbody& body);

private:
    friend class detail::PairFilter;

    // Bullet's contact-added callback: the surfaces of the parts of bodies whose parts differ.
    static bool CombineSurfaces(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA,
                                int indexA, const btCollisionObjectWrapper* b, int partB, int indexB);
    static void SurfaceOf(const btCollisionObjectWrapper* wrapper, int index, float& friction,
                          float& restitution);

    // --- sync --------------------------------------------------------------------------------------
    void ReadBody(Rigidbody& body);
    void EnsureRead(Rigidbody& body);
    void AddLoose(Collider& collider);
    void RemoveLoose(Collider& collider);
    void SyncCollider(Collider& collider);
    void SyncColliderNow(Collider& collider);
    bool Quiet(const Rigidbody& body) const;
    bool Quiet(const Collider& collider) const;
    void Remember(Rigidbody& body);
    void Written(Rigidbody& body);
    void ApplyBody(Rigidbody& body, float stepSeconds);
    void RebuildBodyShape(Rigidbody& body);
    void ApplyMaterial(Rigidbody& body);
    void WriteBack();
    void PlaceRiders(Rigidbody& body);
    // Sets a transform's world pose and returns it as ReadChain reads it back.
    static Pose WritePose(Transform& transform, const Pose& world);
    void Leave(Collider& collider);
    void Detach(Collider& collider);
    void WakeAround(const btCollisionObject& object);
    void PlaceStandalone(Collider& collider, bool wanted);
    void Retire(std::unique_ptr<btCollisionShape> shape);
    void RefreshProxy(btCollisionObject& object);
    void RefreshAllProxies();
    bool ShouldPair(const detail::BulletTag& a, const detail::BulletTag& b) const;
    Collider* ColliderOfHit(const btCollisionObject* object, int childIndex) const;
    bool Passes(const Collider& collider, int layerMask, bool hitTriggers) const;
    void SyncForQuery();

    // Bullet, in construction order (destroyed in reverse).
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;
    std::unique_ptr<detail::PairFilter> filter;
    std::unique_ptr<TriggerTracker> triggers;
    // Shapes replaced since the last sync: Bullet may still point at them until the bodies that
    // used them are rebuilt.
    std::vector<std::unique_ptr<btCollisionShape>> retired;

    std::vector<Collider*> colliders;
    // Colliders that are not on their body's own object (stand-alone, or parts of a body further
    // up): the sync walks their hierarchy. The others are synced with their body, in one pass.
    std::vector<Collider*> loose;
    std::vector<Collider*> scratch;
    std::uint32_t syncStamp = 0;
    float lastStepSeconds = -1.0f; // a change of these two makes every body sync in full
    glm::vec3 lastGravity{0.0f};
    std::vector<Rigidbody*> bodies;
    std::unordered_map<const GameObject*, Rigidbody*> bodyOfObject;
    std::uint32_t nextColliderId = 1;
    bool structureDirty = false;   // something joined or left since the last sync
    bool attachmentsDirty = false; // a body joined or left: every collider looks for its body again
    bool proxiesDirty = false;     // the layer matrix changed: every pair is judged again
    bool aabbsStale = true;        // Bullet's bounding boxes lag the poses until the next step or query

    Timings spent;
    glm::vec3 gravityValue{0.0f, -9.81f, 0.0f};
    // Below these speeds for the sleep delay a body falls asleep (Bullet's defaults are 0.8 and 1.0,
    // which would freeze slow slides).
    float linearSleep = 0.25f;
    float angularSleep = 0.3f;
    std::array<std::uint32_t, kLayerCount> layerMasks{};
};

} // namespace engine
