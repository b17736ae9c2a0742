// Sections: Bullet glue (our dynamics world, pair filter, near callback, ray callback); service;
// settings; queries; membership; sync (bodies, colliders, shapes); write-back and interpolation.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ContactSolver.h"
#include "engine/physics/DynamicsWorld.h"
#include "engine/physics/RayTest.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SimulationRecords.h"
#include "engine/physics/TriggerTracker.h"

namespace engine {

using detail::BulletTag;
using detail::TagOf;
using detail::ToBullet;
using detail::ToGlm;
using detail::ToPose;

namespace {

constexpr float kMinHalfExtent = 5e-4f; // Bullet's boxes need some thickness; tests use the exact size
constexpr float kBoxMargin = 0.04f;     // Bullet's default, kept inside the box
// ApplyBody raises a mass of zero or less to this, because Bullet reads mass 0 as a body that
// cannot be moved.
constexpr float kMinMass = 1e-6f;
// Caps the default maxDistance of infinity: an infinite end point would leave no usable hit
// fraction or hit point.
constexpr float kMaxRayLength = 1e5f;
constexpr float kMaxFriction = 10.0f; // Bullet's bound on a contact's combined friction

// Bullet keeps (1 - damping)^dt of a velocity per step; the engine's drag keeps 1 / (1 + drag * dt).
float DampingFor(float drag, float stepSeconds) {
    // The negated tests also send NaN here, so a bad drag or step gives no damping instead of a
    // NaN velocity.
    if (!(drag > 0.0f) || !(stepSeconds > 0.0f)) {
        return 0.0f;
    }
    // Solving (1 - damping)^dt = kept gives damping = 1 - kept^(1/dt). With drag 1 and a step of
    // 0.02 s, kept is 1 / 1.02 = 0.9804, its 50th power is about 0.37, and so the damping is about
    // 0.63.
    const float kept = 1.0f / (1.0f + drag * stepSeconds);
    return std::clamp(1.0f - std::pow(kept, 1.0f / stepSeconds), 0.0f, 1.0f);
}

std::unique_ptr<btBoxShape> MakeBox(const glm::vec3& halfExtents) {
    const glm::vec3 h = glm::max(halfExtents, glm::vec3(kMinHalfExtent));
    auto box = std::make_unique<btBoxShape>(ToBullet(h));
    // A thin box gets a margin of a fifth of its thinnest half extent: with half extents (0.5,
    // 0.05, 0.5) that is 0.01 instead of 0.04. The full margin would be nearly as thick as the box
    // itself.
    box->setMargin(std::min(kBoxMargin, 0.2f * std::min({h.x, h.y, h.z})));
    return box;
}

// Trigger pairs are tested by the trigger tracker, box against box; Bullet's contact generation
// would only be thrown away for them.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    const auto* objectA = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* objectB = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!objectA->isActive() && !objectB->isActive()) {
        return; // Bullet would skip the pair too (two sleeping or static objects), only later
    }
    // Objects without a tag of ours count as solid and take Bullet's ordinary path below.
    const BulletTag* a = TagOf(objectA);
    const BulletTag* b = TagOf(objectB);
    if ((a != nullptr && a->trigger) || (b != nullptr && b->trigger)) {
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Raw local values, kept to be compared with a later reading. They describe the whole world pose
// only for a transform without a parent, which is why both Quiet tests refuse parented objects.
detail::TransformInputs RootInputs(const Transform& t) {
    return {t.localPosition, t.localRotation, t.localScale};
}

// Snapshot of the fields ApplyBody reads from a body. The list is positional, so it must follow
// the order of BodyInputs. A new setting has to be added here and in Quiet as well, or changing it
// on a resting body goes unnoticed.
detail::BodyInputs InputsOf(const Rigidbody& rb) {
    return {RootInputs(rb.transform()),
            rb.mass,
            rb.drag,
            rb.angularDrag,
            rb.collisionDetectionMode,
            rb.constraints,
            rb.gameObject().layer,
            rb.useGravity,
            rb.isKinematic};
}

// The same kind of snapshot for a collider; SyncCollider stores it and both Quiet tests compare
// against it.
detail::ColliderInputs InputsOf(const Collider& c) {
    return {c.LocalCenter(), c.LocalSize(), c.friction, c.restitution, c.gameObject().layer, c.isTrigger};
}

// Collects the objects whose broadphase boxes meet an area. These are candidates only, since those
// boxes are looser than the shapes, and the list lets callers act on them after the tree walk has
// ended.
struct AabbCollector final : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*> found;
    bool process(const btBroadphaseProxy* proxy) override {
        found.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

} // namespace

namespace detail {

// Decides which pairs of collision objects the broadphase keeps; Bullet asks once per new pair.
class PairFilter final : public btOverlapFilterCallback {
public:
    // Keeps a reference only; the world owns the filter, so the reference holds for as long as the
    // filter does.
    explicit PairFilter(const PhysicsWorld& world) : physics(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override {
        const BulletTag* a = TagOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
        const BulletTag* b = TagOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
        if (a == nullptr || b == nullptr) {
            // Objects of platform code: Bullet's own group and mask rule.
            return (proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) != 0 &&
                   (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) != 0;
        }
        // The answer stands for as long as the pair exists, so whatever changes it later (a layer,
        // a trigger flag, the layer matrix) has to refresh the proxy to be asked again.
        return physics.ShouldPair(*a, *b);
    }

private:
    const PhysicsWorld& physics;
};

// The nearest hit that passes the layer mask and the trigger rule, judged per collider (the parts of
// a body may sit on different layers).
class RayCallback final : public btCollisionWorld::RayResultCallback {
public:
    RayCallback(std::function<Collider*(const btCollisionObject*, int)> resolve,
                std::function<bool(const Collider&)> passes)
        : colliderOf(std::move(resolve)), accepts(std::move(passes)) {}

    // The coarse test before the shape test. An object that stands for one collider is judged at
    // once. A body passes whatever its parts are, because which part the ray meets is known only
    // in addSingleResult. Untagged objects are not reported at all.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const BulletTag* tag = TagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (tag == nullptr) {
            return false;
        }
        if (tag->collider != nullptr) {
            return accepts(*tag->collider);
        }
        return tag->body != nullptr;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        // Without shape info there is no child to name; -1 still resolves for a body with a single
        // solid.
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        Collider* collider = colliderOf(result.m_collisionObject, child);
        // A rejected hit returns the unchanged fraction, so the ray goes on and can still find an
        // accepted collider behind this one. At equal distance the first hit found stays.
        if (collider == nullptr || !accepts(*collider) || result.m_hitFraction >= m_closestHitFraction) {
            return m_closestHitFraction;
        }
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        best = collider;
        // Bullet says which frame the normal is in; a local one is turned by the object's rotation
        // so that the result is in world space.
        normal = normalInWorldSpace
                     ? result.m_hitNormalLocal
                     : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        return result.m_hitFraction;
    }

    Collider* best = nullptr;
    btVector3 normal{0.0f, 0.0f, 0.0f};

private:
    std::function<Collider*(const btCollisionObject*, int)> colliderOf;
    std::function<bool(const Collider&)> accepts;
};

} // namespace detail

// --- surfaces ------------------------------------------------------------------------------------

// Bullet calls this for the contacts of a body flagged CF_CUSTOM_MATERIAL_CALLBACK: one whose parts
// have different surfaces. Bullet names the compound's child as the contact's index.
void PhysicsWorld::SurfaceOf(const btCollisionObjectWrapper* wrapper, int index, float& friction,
                             float& restitution) {
    const btCollisionObject* object = wrapper->getCollisionObject();
    // The object's own values are the fallback, kept for untagged objects, stand-alone colliders,
    // bodies of one surface and an index outside the list.
    friction = object->getFriction();
    restitution = object->getRestitution();
    const BulletTag* tag = TagOf(object);
    if (tag == nullptr || tag->body == nullptr ||
        (object->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK) == 0) {
        return;
    }
    // The index fits this list because RebuildBodyShape adds the compound's children in the order
    // of solids; sorting one without the other would give contacts the wrong surface.
    const auto& parts = tag->body->state->solids;
    if (index >= 0 && static_cast<std::size_t>(index) < parts.size()) {
        friction = parts[static_cast<std::size_t>(index)]->state->friction;
        restitution = parts[static_cast<std::size_t>(index)]->state->restitution;
    }
}

// Bullet calls this when at least one of the two objects carries the flag, so the other may be an
// ordinary one; SurfaceOf handles both. Friction 0.5 against 0.4 gives 0.2, for example.
bool PhysicsWorld::CombineSurfaces(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int indexA,
                                   const btCollisionObjectWrapper* b, int, int indexB) {
    float frictionA = 0.0f;
    float restitutionA = 0.0f;
    float frictionB = 0.0f;
    float restitutionB = 0.0f;
    SurfaceOf(a, indexA, frictionA, restitutionA);
    SurfaceOf(b, indexB, frictionB, restitutionB);
    // Bullet's own rule for two objects: the product of each.
    point.m_combinedFriction = std::clamp(frictionA * frictionB, -kMaxFriction, kMaxFriction);
    point.m_combinedRestitution = restitutionA * restitutionB;
    return true;
}

// --- service ---------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() {
    // Bit j of entry i says that layers i and j collide, so all bits set means that every pair of
    // layers collides at first.
    layerMasks.fill(~0u);
    configuration = std::make_unique<btDefaultCollisionConfiguration>();
    // The build order follows the pointers: the dispatcher needs the configuration, and the
    // dynamics world needs the dispatcher, broadphase, solver and configuration. The destructor
    // frees them the other way round.
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    dispatcher->setNearCallback(&NearCallback);
    // Process-wide in Bullet; only bodies whose parts differ in surface ask for it.
    gContactAddedCallback = &CombineSurfaces;
    auto tree = std::make_unique<btDbvtBroadphase>();
    tree->m_prediction = detail::kBroadphasePrediction;
    broadphase = std::move(tree);
    solver = std::make_unique<detail::ContactSolver>();
    dynamics = std::make_unique<detail::DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                       configuration.get());
    dynamics->setGravity(ToBullet(gravityValue));
    // Bullet refreshes the bounding boxes of awake objects only; the sync refreshes those of the
    // stand-alone colliders it moves (they sleep, like static bodies).
    dynamics->setForceUpdateAllAabbs(false);
    filter = std::make_unique<detail::PairFilter>(*this);
    triggers = std::make_unique<TriggerTracker>(*this);
    // The hooks go in while the world is still empty, so no pair can form without the filter being
    // asked and the trigger tracker being told. The cache keeps plain pointers to both.
    btOverlappingPairCache* cache = broadphase->getOverlappingPairCache();
    cache->setOverlapFilterCallback(filter.get());
    cache->setInternalGhostPairCallback(triggers.get());
}

PhysicsWorld::~PhysicsWorld() {
    // Components leave before the services go; whatever is still in Bullet (platform objects) is
    // taken out so that the world can be freed.
    for (Collider* collider : colliders) {
        // Components can outlive the world. With index -1 a later Remove or Leave sees a
        // non-member and returns before it touches the lists.
        collider->state->index = -1;
        collider->state->inWorld = false;
    }
    for (Rigidbody* body : bodies) {
        body->state->index = -1;
        body->state->inWorld = false;
    }
    // Backwards, because each removal shrinks the array; counting down keeps the remaining indices
    // valid.
    for (int i = dynamics->getNumCollisionObjects() - 1; i >= 0; --i) {
        dynamics->removeCollisionObject(dynamics->getCollisionObjectArray()[i]);
    }
    // Unhooked only after the removals above, and before the broadphase is freed, so its teardown
    // no longer calls into the tracker.
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(nullptr);
    // The dynamics world holds plain pointers to the four services below, so it has to go first.
    dynamics.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    configuration.reset();
}

PhysicsWorld& PhysicsWorld::Get() {
    return World::Require().Service<PhysicsWorld>();
}

void PhysicsWorld::FixedStep() {
    using SteadyClock = std::chrono::steady_clock;
    const auto seconds = [](SteadyClock::time_point from, SteadyClock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    const auto t0 = SteadyClock::now();
    // Changes made by game code since the last step enter Bullet here: new components, moved
    // transforms, and requested forces and velocities.
    SyncTransforms();
    const auto t1 = SteadyClock::now();
    // One Bullet step per engine fixed step: a zero sub-step count makes Bullet take the given time
    // as one step.
    const float step = Time::fixedDeltaTime();
    dynamics->stepSimulation(step, 0, step);
    // The step worked with bounding boxes from before the bodies moved, so the next query has to
    // refresh them first.
    aabbsStale = true;
    const auto t2 = SteadyClock::now();
    WriteBack();
    const auto t3 = SteadyClock::now();
    // After the write-back, so that the pairs are judged with the triggers at their new poses, and
    // handlers see transforms that match the step.
    triggers->Dispatch();
    const auto t4 = SteadyClock::now();
    // Running totals over all steps; dividing by spent.steps gives the mean per step.
    spent.syncSeconds += seconds(t0, t1);
    spent.stepSeconds += seconds(t1, t2);
    spent.writeBackSeconds += seconds(t2, t3);
    spent.triggerSeconds += seconds(t3, t4);
    ++spent.steps;
}

void PhysicsWorld::Animate() {
    // With a step of 0.02 s, a frame at 1.03 s and the latest step at 1.02 s, alpha is 0.5 and the
    // body is drawn halfway between its two latest poses.
    const TimeState& time = World::Require().TimeValues();
    if (!(time.fixedDeltaTime > 0.0f)) {
        return;
    }
    // The frame lies between the latest step and the next: show the body that far between its two
    // latest poses (it trails the simulation by less than one step, never guesses ahead).
    const float alpha =
        std::clamp(static_cast<float>((time.time - time.fixedTime) / time.fixedDeltaTime), 0.0f, 1.0f);
    for (Rigidbody* rb : bodies) {
        detail::BodyState& s = *rb->state;
        // A body at rest has equal poses and needs no write. Kinematic bodies show what their
        // transform says, and those without interpolation keep the pose WriteBack gave them.
        if (rb->interpolation != RigidbodyInterpolation::Interpolate || !s.inWorld || s.kinematic ||
            s.previous == s.current) {
            continue;
        }
        const Pose shown{glm::mix(s.previous.position, s.current.position, alpha),
                         glm::slerp(s.previous.rotation, s.current.rotation, alpha)};
        // objectPose remembers what was written, so ApplyBody does not take the in-between pose
        // for a teleport. simulatedPose is left alone and still holds the pose of the latest step.
        s.objectPose = WritePose(rb->transform(), shown);
        Written(*rb);
    }
}

void PhysicsWorld::Shutdown() {
    triggers->Silence();
}

PhysicsWorld::Statistics PhysicsWorld::statistics() const {
    Statistics stats;
    stats.colliders = colliders.size();
    stats.bodies = bodies.size();
    stats.triggerCandidates = triggers->CandidateCount();
    stats.triggerOverlaps = triggers->OverlapCount();
    return stats;
}

// --- settings --------------------------------------------------------------------------------------

void PhysicsWorld::SetGravity(const glm::vec3& value) {
    gravityValue = value;
    dynamics->setGravity(ToBullet(value)); // for platform bodies; ours take it at the next sync
    for (Rigidbody* rb : bodies) {
        // The Bullet body is created by ReadBody in the first sync, so a body that has just joined
        // has none yet. Waking matters because a sleeping body would otherwise hang where it rests
        // under the old gravity.
        if (rb->state->body) {
            rb->state->body->activate(true);
        }
    }
}

float PhysicsWorld::sleepDelay() const {
    // The member has Bullet's base type; the cast holds because the constructor puts a
    // detail::DynamicsWorld there.
    return static_cast<const detail::DynamicsWorld&>(*dynamics).sleepDelay;
}

void PhysicsWorld::SetSleepDelay(float seconds) {
    // Written as a negated comparison so that NaN is refused along with negative values; the old
    // delay stays in force.
    if (!(seconds >= 0.0f) || !std::isfinite(seconds)) {
        Debug::LogError("Physics sleep delay must be zero or more seconds (got " + std::to_string(seconds) +
                        ")");
        return;
    }
    static_cast<detail::DynamicsWorld&>(*dynamics).sleepDelay = seconds;
}

void PhysicsWorld::SetSleepThresholds(float linear, float angular) {
    if (!(linear >= 0.0f) || !(angular >= 0.0f) || !std::isfinite(linear) || !std::isfinite(angular)) {
        Debug::LogError("Physics sleep thresholds must be zero or more (got " + std::to_string(linear) +
                        " and " + std::to_string(angular) + ")");
        return;
    }
    // Kept as well as applied below, because ReadBody gives these values to bodies created later.
    linearSleep = linear;
    angularSleep = angular;
    for (Rigidbody* rb : bodies) {
        if (rb->state->body) {
            rb->state->body->setSleepingThresholds(linear, angular);
        }
    }
}

void PhysicsWorld::UseReferenceSolver(bool on) {
    static_cast<detail::ContactSolver&>(*solver).fastRows = !on;
}

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) {
        Debug::LogError("IgnoreLayerCollision: layer numbers must be between 0 and 31 (got " +
                        std::to_string(layerA) + " and " + std::to_string(layerB) + ")");
        return;
    }
    // The matrix is kept symmetric: ignoring 3 and 8 clears bit 8 of entry 3 and bit 3 of entry 8.
    // With equal layers both references name the same entry, which does no harm.
    auto& a = layerMasks[static_cast<std::size_t>(layerA)];
    auto& b = layerMasks[static_cast<std::size_t>(layerB)];
    if (ignore) {
        a &= ~(1u << layerB);
        b &= ~(1u << layerA);
    } else {
        a |= 1u << layerB;
        b |= 1u << layerA;
    }
    // Existing pairs were judged under the old matrix. The next sync refreshes all proxies, which
    // makes the broadphase ask ShouldPair again.
    proxiesDirty = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
    // A layer out of range is reported as not ignored, without an error; the check also keeps the
    // array index and the shift in range.
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount) {
        return false;
    }
    return !LayersCollide(layerA, layerB);
}

bool PhysicsWorld::ShouldPair(const BulletTag& a, const BulletTag& b) const {
    // A body's own object names it in body, a trigger riding on it in attachedTo. Comparing the
    // two owners keeps a rider from pairing with the body that carries it.
    const Rigidbody* bodyA = a.body != nullptr ? a.body : a.attachedTo;
    const Rigidbody* bodyB = b.body != nullptr ? b.body : b.attachedTo;
    if (bodyA != nullptr && bodyA == bodyB) {
        return false; // the parts of one body never meet
    }
    // Has to come before the test for movement, or a trigger would miss kinematic bodies and
    // static colliders.
    if (a.trigger || b.trigger) {
        return true; // the trigger tracker judges layers per collider
    }
    if (!a.dynamic && !b.dynamic) {
        return false; // nothing moves the other: static, kinematic and body-less colliders
    }
    return LayersCollide(a.layer, b.layer);
}

// --- queries ---------------------------------------------------------------------------------------

bool PhysicsWorld::Passes(const Collider& collider, int layerMask, bool hitTriggers) const {
    // The mask keeps the shift below within 0 to 31, whatever number the object holds.
    const int layer = collider.gameObject().layer & 31;
    // The trigger flag is the one taken at the last sync, in line with the shape being queried,
    // not the public field game code may have changed since.
    return (static_cast<std::uint32_t>(layerMask) >> layer & 1u) != 0 &&
           (hitTriggers || !collider.state->trigger) && !collider.IsDestroyPending();
}

Collider* PhysicsWorld::ColliderOfHit(const btCollisionObject* object, int childIndex) const {
    const BulletTag* tag = TagOf(object);
    if (tag == nullptr) {
        return nullptr;
    }
    // A stand-alone object stands for exactly one collider, so the child index does not matter.
    if (tag->collider != nullptr) {
        return tag->collider;
    }
    if (tag->body == nullptr) {
        return nullptr;
    }
    const auto& parts = tag->body->state->solids;
    // With one solid the body uses that box directly, not a compound, so the index says nothing
    // about a child.
    if (parts.size() == 1) {
        return parts.front();
    }
    // In a compound Bullet reports the child's index as the "triangle" of the hit.
    if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < parts.size()) {
        return parts[static_cast<std::size_t>(childIndex)];
    }
    // A hit that cannot be tied to a part counts as no hit: RayCallback skips it and the ray goes
    // on.
    return nullptr;
}

void PhysicsWorld::SyncForQuery() {
    // Colliders and bodies that joined or left are taken in even without autoSyncTransforms. Mere
    // transform changes wait for the next step or an explicit sync. The sync comes before the box
    // refresh because it marks the boxes stale itself.
    if (structureDirty || autoSyncTransforms) {
        SyncTransforms();
    }
    // The broadphase boxes are refreshed by Bullet at the start of a step; a query in between needs
    // them at the poses the step ended with (or that the sync just set).
    if (aabbsStale) {
        dynamics->updateAabbs();
        aabbsStale = false;
    }
}

std::optional<RaycastHit> PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction,
                                                float maxDistance, int layerMask,
                                                QueryTriggerInteraction triggerRule) {
    const float length = glm::length(direction);
    // Refuses a direction too short to normalise, a range of zero or less, and NaN in either,
    // before paying for a sync.
    if (!(length > 1e-8f) || !(maxDistance > 0.0f)) {
        return std::nullopt;
    }
    SyncForQuery();
    const glm::vec3 unit = direction / length;
    const float reach = std::min(maxDistance, kMaxRayLength);
    const bool hitTriggers = triggerRule == QueryTriggerInteraction::Collide ||
                             (triggerRule == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
    detail::RayCallback callback(
        [this](const btCollisionObject* object, int child) { return ColliderOfHit(object, child); },
        [this, layerMask, hitTriggers](const Collider& c) { return Passes(c, layerMask, hitTriggers); });
    // The callback narrows its closest fraction as hits come in, so after the call it holds the
    // nearest accepted collider whatever order Bullet visited them in.
    RayTest(*dynamics, ToBullet(origin), ToBullet(origin + unit * reach), callback);
    if (callback.best == nullptr) {
        return std::nullopt;
    }
    RaycastHit hit;
    hit.collider = callback.best;
    // The fraction runs along the capped ray: 0.2 of a reach of 50 is a distance of 10. The length
    // of the caller's direction has no influence, as it was normalised.
    hit.distance = callback.m_closestHitFraction * reach;
    hit.point = origin + unit * hit.distance;
    const glm::vec3 normal = ToGlm(callback.normal);
    // When no normal was given, the reversed ray direction stands in, so callers get a unit vector
    // in either case.
    hit.normal = glm::length(normal) > 0.0f ? glm::normalize(normal) : -unit;
    return hit;
}

std::vector<Collider*> PhysicsWorld::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                                const glm::quat& rotation, int layerMask,
                                                QueryTriggerInteraction triggerRule) {
    SyncForQuery();
    // The overlap test takes its axes to be unit length and its half extents not negative, so a
    // rotation that is not normalised or a mirrored size is put right here.
    const OrientedBox query = OrientedBox::FromPose(center, glm::normalize(rotation), glm::abs(halfExtents));
    const Bounds area = query.ToBounds();
    AabbCollector collector;
    broadphase->aabbTest(ToBullet(area.min()), ToBullet(area.max()), collector);
    const bool hitTriggers = triggerRule == QueryTriggerInteraction::Collide ||
                             (triggerRule == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
    std::vector<Collider*> found;
    // The cheap layer and trigger test runs first, then the exact box test, which weeds out
    // candidates whose bounding boxes merely meet the area.
    const auto consider = [&](Collider* c) {
        if (Passes(*c, layerMask, hitTriggers) && c->state->SimulatedBox().Overlaps(query)) {
            found.push_back(c);
        }
    };
    for (const btCollisionObject* object : collector.found) {
        const BulletTag* tag = TagOf(object);
        if (tag == nullptr) {
            continue;
        }
        if (tag->collider != nullptr) {
            consider(tag->collider);
        } else if (tag->body != nullptr) {
            // A body has one broadphase entry for all its solids, so each part is judged by
            // itself. Triggers riding on the body have objects of their own and come through the
            // branch above.
            for (Collider* part : tag->body->state->solids) {
                consider(part);
            }
        }
    }
    // Ids are handed out when a collider first joins, so the order of the result does not depend
    // on the broadphase tree or on memory addresses. It also puts duplicates side by side for
    // std::unique.
    std::sort(found.begin(), found.end(),
              [](const Collider* x, const Collider* y) { return x->state->id < y->state->id; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// --- membership ------------------------------------------------------------------------------------

void PhysicsWorld::Add(Collider& collider) {
    detail::ColliderState& s = *collider.state;
    // Adding twice is harmless: an index of zero or more means the collider is already a member.
    if (s.index >= 0) {
        return;
    }
    // The id is kept when a collider leaves and comes back, so its place in sorted results stays
    // the same; 0 means none given yet.
    if (s.id == 0) {
        s.id = nextColliderId++;
    }
    s.index = static_cast<int>(colliders.size());
    colliders.push_back(&collider);
    // Starts as loose, so that the next sync visits it and looks for its body.
    AddLoose(collider);
    // Clears what the last membership remembered, so neither Quiet test can skip the collider
    // before it has been synced once.
    s.attachmentKnown = false;
    s.seenValid = false;
    s.seenRootValid = false;
    structureDirty = true;
}

void PhysicsWorld::AddLoose(Collider& collider) {
    // A member is either in this list, visited by every sync, or in the ownParts of a body on the
    // same object, visited along with that body. looseIndex is its slot here, or -1.
    detail::ColliderState& s = *collider.state;
    if (s.looseIndex < 0) {
        s.looseIndex = static_cast<int>(loose.size());
        loose.push_back(&collider);
    }
}

void PhysicsWorld::RemoveLoose(Collider& collider) {
    detail::ColliderState& s = *collider.state;
    if (s.looseIndex < 0) {
        return;
    }
    // The last entry fills the gap, so removal takes constant time but changes the order: taking A
    // from [A, B, C] leaves [C, B]. The collider's own index is cleared last, because it may
    // itself be the last entry.
    Collider* last = loose.back();
    loose[static_cast<std::size_t>(s.looseIndex)] = last;
    last->state->looseIndex = s.looseIndex;
    loose.pop_back();
    s.looseIndex = -1;
}

void PhysicsWorld::Remove(Collider& collider) {
    Leave(collider);
    // A collider about to be destroyed asks for its open trigger overlaps to end now; one that
    // only leaves the simulation asks for the next step.
    triggers->ColliderLeft(collider, collider.IsDestroyPending() ? TriggerTracker::Ending::Now
                                                                 : TriggerTracker::Ending::NextStep);
}

void PhysicsWorld::Forget(Collider& collider) {
    Leave(collider);
    triggers->ColliderLeft(collider, TriggerTracker::Ending::Silently);
}

void PhysicsWorld::Leave(Collider& collider) {
    detail::ColliderState& s = *collider.state;
    if (s.index < 0) {
        return;
    }
    // Has to run while the object still has its shape and pose, as both give the area to wake. A
    // solid that is part of a body has no object here; Detach marks that body's shape dirty
    // instead.
    if (s.object && s.inWorld && !s.trigger) {
        WakeAround(*s.object); // what rested on it falls
    }
    // Detach comes before RemoveLoose: it puts a part of a body back on the loose list, where a
    // collider that has left must not stay.
    Detach(collider);
    RemoveLoose(collider);
    PlaceStandalone(collider, false);
    if (s.shape) {
        // Not freed at once: a body made of this box alone, or its compound, may point to the
        // shape until the next sync rebuilds it.
        Retire(std::move(s.shape));
    }
    s.halfExtents = glm::vec3(-1.0f);
    // The same swap with the last entry as in RemoveLoose, so the order of colliders is not
    // stable.
    Collider* last = colliders.back();
    colliders[static_cast<std::size_t>(s.index)] = last;
    last->state->index = s.index;
    colliders.pop_back();
    s.index = -1;
    structureDirty = true;
}

void PhysicsWorld::Destroyed(Collider& collider) {
    triggers->ColliderDestroyed(collider);
}

void PhysicsWorld::Add(Rigidbody& rb) {
    detail::BodyState& s = *rb.state;
    if (s.index >= 0) {
        return;
    }
    // One body per GameObject. A second one keeps index -1, so the sync does not see it and its
    // own Remove returns early.
    if (!bodyOfObject.try_emplace(&rb.gameObject(), &rb).second) {
        Debug::LogWarning("'" + rb.gameObject().name +
                          "' has more than one Rigidbody; only the first is simulated");
        return;
    }
    s.index = static_cast<int>(bodies.size());
    bodies.push_back(&rb);
    s.seenValid = false;
    s.shapeDirty = true;
    s.posed = false;
    // The new body may be nearer to some colliders than the one they hold, so every collider looks
    // for its body again at the next sync.
    attachmentsDirty = true;
    structureDirty = true;
}

void PhysicsWorld::Remove(Rigidbody& rb) {
    detail::BodyState& s = *rb.state;
    if (s.index < 0) {
        return;
    }
    // Erases the entry only if it names this body, so the lookup of another body on the object is
    // left alone.
    if (auto it = bodyOfObject.find(&rb.gameObject()); it != bodyOfObject.end() && it->second == &rb) {
        bodyOfObject.erase(it);
    }
    // Its colliders stand alone (or join a body further up) from the next sync on.
    for (Collider* part : s.solids) {
        // Cleared in place rather than through Detach, which would erase from the very lists being
        // walked. The anchor pointer leads into this body's state and must not stay behind.
        part->state->body = nullptr;
        part->state->anchor = nullptr;
        part->state->solidInBody = false;
        part->state->onBodyObject = false;
        part->state->attachmentKnown = false;
    }
    for (Collider* rider : s.triggers) {
        rider->state->body = nullptr;
        rider->state->anchor = nullptr;
        rider->state->onBodyObject = false;
        rider->state->attachmentKnown = false;
    }
    // The parts this body used to visit go back on the loose list; otherwise no sync would reach
    // them.
    for (Collider* part : s.ownParts) {
        part->state->own = false;
        AddLoose(*part);
    }
    s.ownParts.clear();
    s.solids.clear();
    s.triggers.clear();
    if (s.inWorld) {
        // Only taken out of the world. The Bullet body is kept and used again if the component
        // returns; shapeDirty and posed make that start with a new shape and a new placement.
        dynamics->removeRigidBody(s.body.get());
        s.inWorld = false;
    }
    s.shapeDirty = true;
    s.posed = false;
    s.awakeLastStep = false;
    Rigidbody* last = bodies.back();
    bodies[static_cast<std::size_t>(s.index)] = last;
    last->state->index = s.index;
    bodies.pop_back();
    s.index = -1;
    attachmentsDirty = true;
    structureDirty = true;
}

// --- sync ------------------------------------------------------------------------------------------

void PhysicsWorld::SyncTransforms() {
    const float step = Time::fixedDeltaTime();
    // Marks the bodies read and the colliders handled in this pass, so that each is done once
    // however it is reached.
    ++syncStamp;
    // Damping depends on the step length, and gravity is stored per body, so a change of either
    // has to reach bodies that would otherwise be skipped as quiet.
    const bool everything = step != lastStepSeconds || gravityValue != lastGravity;
    lastStepSeconds = step;
    lastGravity = gravityValue;
    // 1. Colliders that may have to find their body (all of them when bodies came or went).
    const bool walkAll = attachmentsDirty;
    // Works on a copy because SyncCollider can take entries off the loose list, or put them back,
    // during the walk.
    scratch.assign(walkAll ? colliders.begin() : loose.begin(), walkAll ? colliders.end() : loose.end());
    for (Collider* collider : scratch) {
        if (!walkAll && Quiet(*collider)) {
            collider->state->syncStamp = syncStamp;
            continue;
        }
        SyncCollider(*collider);
    }
    // Cleared only after the whole walk, since SyncColliderNow reads it to decide whether a cached
    // body can still be trusted.
    attachmentsDirty = false;
    // 2. Each body with the colliders of its own object, while its data is at hand.
    for (Rigidbody* rb : bodies) {
        // Skips a resting body together with the colliders on its object. Colliders on child
        // objects were handled in the first pass and report through shapeDirty and partMoved,
        // which Quiet checks.
        if (!everything && Quiet(*rb)) {
            continue;
        }
        EnsureRead(*rb);
        const std::vector<Collider*>& parts = rb->state->ownParts;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i]->state->syncStamp != syncStamp) {
                SyncCollider(*parts[i]);
                // The largest size_t wraps to 0 at the loop's increment, so the scan starts over.
                // It still ends, because each collider handled carries the current stamp and is
                // passed over the next time.
                i = static_cast<std::size_t>(-1); // the list may have been reordered: look again
            }
        }
        // After its parts, so that the flags they set are complete when the shape, mass and pose
        // are worked out; the snapshot is taken only once all of it has been applied.
        ApplyBody(*rb, step);
        Remember(*rb);
    }
    if (proxiesDirty) {
        RefreshAllProxies();
    }
    structureDirty = false;
    aabbsStale = true;
    // By now the bodies whose shape changed have been given their new one, so nothing points to
    // the old shapes any more.
    retired.clear();
}

void PhysicsWorld::EnsureRead(Rigidbody& rb) {
    // The first reader in a sync, a child collider or the body's own turn, fixes the pose and
    // scale; later readers get the same values.
    if (rb.state->readStamp != syncStamp) {
        ReadBody(rb);
        rb.state->readStamp = syncStamp;
    }
}

void PhysicsWorld::ReadBody(Rigidbody& rb) {
    detail::BodyState& s = *rb.state;
    const ChainPose chain = ReadChain(rb.transform(), nullptr);
    // Pose and scale are kept apart: Bullet bodies carry no scale, so it is worked into the boxes
    // of the colliders instead.
    s.syncedPose = {chain.position, chain.rotation};
    s.syncedScale = chain.scale;
    // Created once, on the first read. Mass and inertia of 1 are only a start: the body is not in
    // the world yet, so ApplyBody sets its real mass, shape and surface in the same sync.
    if (!s.body) {
        s.empty = std::make_unique<btEmptyShape>();
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, s.empty.get(),
                                                      btVector3(1.0f, 1.0f, 1.0f));
        s.body = std::make_unique<btRigidBody>(info);
        s.body->setUserPointer(&s.tag);
        s.body->setUserIndex3(detail::kOurObjectMark);
        // Bullet would otherwise hand the world's gravity to the body when it is added; here each
        // body gets its own in ApplyBody, so that useGravity can switch it off.
        s.body->setFlags(s.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        s.body->setSleepingThresholds(linearSleep, angularSleep);
        s.tag.body = &rb;
    }
}

namespace {

// Bitwise equality for the values game code may change: an untouched value always compares equal
// (a NaN too), and a zero that only changed its sign costs one more sync. Cheaper than float
// comparisons one by one, and this runs for every resting body at every step.
template <class T> bool SameBits(const T& a, const T& b) {
    // Works only for plain types without padding, such as the floats, vectors and quaternions
    // passed here; stray padding bytes would make equal values differ.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace

bool PhysicsWorld::Quiet(const Rigidbody& rb) const {
    const detail::BodyState& s = *rb.state;
    // Anything still waiting to be applied, or a body that is not in the world, rules out
    // skipping.
    if (!s.seenValid || s.requested || s.shapeDirty || s.partMoved || !s.inWorld) {
        return false;
    }
    const GameObject& object = rb.gameObject();
    const Transform& t = object.transform();
    const detail::BodyInputs& seen = s.seen;
    // A body under a parent is not skipped, because an ancestor can move it without its own local
    // values changing.
    if (t.parent() != nullptr || !SameBits(t.localPosition, seen.root.position) ||
        !SameBits(t.localRotation, seen.root.rotation) || !SameBits(t.localScale, seen.root.scale) ||
        !SameBits(rb.mass, seen.mass) || !SameBits(rb.drag, seen.drag) ||
        !SameBits(rb.angularDrag, seen.angularDrag) || rb.collisionDetectionMode != seen.detection ||
        rb.constraints != seen.constraints || object.layer != seen.layer ||
        rb.useGravity != seen.useGravity || rb.isKinematic != seen.isKinematic) {
        return false;
    }
    for (const Collider* part : s.ownParts) {
        const detail::ColliderState& p = *part->state;
        // Compares the public fields with the last snapshot; one changed part is enough to send
        // the whole body through the sync.
        if (!p.seenValid || part->isTrigger != p.seen.isTrigger || part->gameObject().layer != p.seen.layer ||
            !SameBits(part->LocalCenter(), p.seen.center) || !SameBits(part->LocalSize(), p.seen.size) ||
            !SameBits(part->friction, p.seen.friction) || !SameBits(part->restitution, p.seen.restitution)) {
            return false;
        }
    }
    return true;
}

bool PhysicsWorld::Quiet(const Collider& collider) const {
    // Only a root collider without a body can be judged without walking its hierarchy.
    const detail::ColliderState& s = *collider.state;
    // Colliders held by a body are left out too: their place depends on that body, which may have
    // moved.
    return s.seenRootValid && s.attachmentKnown && s.body == nullptr &&
           collider.transform().parent() == nullptr && InputsOf(collider) == s.seen &&
           RootInputs(collider.transform()) == s.seenRoot;
}

void PhysicsWorld::Remember(Rigidbody& rb) {
    detail::BodyState& s = *rb.state;
    // Only a body without a parent can be judged by its local values, so the others are left
    // without a valid snapshot and are synced every time.
    s.seenValid = rb.transform().parent() == nullptr;
    if (s.seenValid) {
        s.seen = InputsOf(rb);
    }
}

void PhysicsWorld::Written(Rigidbody& rb) {
    // Our own write to the transform is no change by game code.
    detail::BodyState& s = *rb.state;
    // Without this the write after each step would look like a change by the game, and no moving
    // body could be skipped at the following sync. Only the transform part is updated, so real
    // changes to the other fields still show.
    if (s.seenValid) {
        s.seen.root = RootInputs(rb.transform());
    }
}

void PhysicsWorld::SyncCollider(Collider& collider) {
    SyncColliderNow(collider);
    detail::ColliderState& s = *collider.state;
    s.seen = InputsOf(collider);
    s.seenValid = true;
    // Valid only for the case Quiet can judge: no body and no parent. It is set after the sync,
    // because the body is known only then.
    s.seenRootValid = s.body == nullptr && collider.transform().parent() == nullptr;
    if (s.seenRootValid) {
        s.seenRoot = RootInputs(collider.transform());
    }
}

void PhysicsWorld::SyncColliderNow(Collider& collider) {
    detail::ColliderState& s = *collider.state;

    // 1. Its body: the nearest one up the hierarchy. One on the collider's own object cannot be
    // overtaken by another without a body joining or leaving, which marks every attachment dirty.
    Rigidbody* body = s.body;
    // A cached body is trusted only when it sits on the collider's own object. Otherwise
    // reparenting could have changed the nearest one, so the walk is repeated.
    if (!s.attachmentKnown || attachmentsDirty || !s.onBodyObject) {
        body = nullptr;
        // Starts at the collider's own object, so a body there wins over one on a parent.
        for (const Transform* t = &collider.transform(); t != nullptr; t = t->parent()) {
            if (auto it = bodyOfObject.find(&t->gameObject()); it != bodyOfObject.end()) {
                body = it->second;
                break;
            }
        }
    }
    const bool onBodyObject = body != nullptr && &body->gameObject() == &collider.gameObject();
    // Stamped before the lists are touched, so the rescan of ownParts in SyncTransforms passes
    // over this collider.
    s.syncStamp = syncStamp;
    if (body != nullptr) {
        // The body's scale and pose are needed below, and in the first pass its own turn has not
        // come yet.
        EnsureRead(*body);
    }

    // 2. Its box, in the frame of the body's object (or of the world when it has no body).
    ChainPose chain;
    glm::vec3 baseScale{1.0f};
    if (body != nullptr) {
        baseScale = body->state->syncedScale;
        // Reads only the links between collider and body. On the same object there are none, and
        // the body's scale alone applies.
        if (!onBodyObject) {
            chain = ReadChain(collider.transform(), &body->transform());
        }
    } else {
        chain = ReadChain(collider.transform(), nullptr);
    }
    // A size of 1 under a body scale of 2 gives a half extent of 1. The absolute value keeps
    // mirrored (negative) scales from producing a negative size.
    const glm::vec3 half = glm::abs(baseScale * chain.scale * collider.LocalSize()) * 0.5f;
    // The body's scale stretches the offset as well: a child at x = 1 with its centre at 0.5,
    // under a body scale of 2, lies at x = 3 in the body's frame.
    const Pose local{baseScale * (chain.position + chain.rotation * (chain.scale * collider.LocalCenter())),
                     chain.rotation};
    const bool trigger = collider.isTrigger;
    const int layer = collider.gameObject().layer;

    // 3. Membership: part of a body's shape, a trigger riding on a body, or on its own.
    const bool reattach = !s.attachmentKnown || body != s.body || trigger != s.trigger;
    if (reattach) {
        // Runs before the fields below are overwritten, because it uses the old body and the old
        // kind to find the list the collider is in.
        Detach(collider);
        s.body = body;
        s.onBodyObject = onBodyObject;
        s.solidInBody = body != nullptr && !trigger;
        s.trigger = trigger;
        if (body != nullptr) {
            detail::BodyState& bs = *body->state;
            (trigger ? bs.triggers : bs.solids).push_back(&collider);
            // Only solids make up the body's shape; a trigger that joins leaves it as it is.
            bs.shapeDirty = bs.shapeDirty || !trigger;
            // A pointer into the body's state, not a copy of the pose, so it has to be cleared
            // whenever the collider and the body part; Detach and Remove both do that.
            s.anchor = &bs.simulatedPose;
            if (onBodyObject) {
                // Moves the collider from the loose list to the body's own list, so that it is
                // visited with its body and not twice.
                RemoveLoose(collider);
                bs.ownParts.push_back(&collider);
                s.own = true;
            }
        }
        s.attachmentKnown = true;
    }

    // 4. Shape.
    bool shapeChanged = false;
    if (!s.shape || half != s.halfExtents) {
        if (s.shape) {
            // A body may still hold the old box, so it is kept until the end of the sync.
            Retire(std::move(s.shape));
        }
        s.shape = MakeBox(half);
        s.halfExtents = half;
        shapeChanged = true;
        // The body or its compound points to the replaced box and its mass distribution has
        // changed, so it has to be rebuilt.
        if (s.solidInBody) {
            body->state->shapeDirty = true;
        }
    }
    const bool layerChanged = layer != s.layer;
    s.layer = layer;
    const bool surfaceChanged = collider.friction != s.friction || collider.restitution != s.restitution;
    s.friction = collider.friction;
    s.restitution = collider.restitution;

    // 5. Place.
    if (s.solidInBody) {
        if (surfaceChanged) {
            body->state->materialDirty = true;
        }
        // A solid of a body takes part through the body's shape; an object of its own, left from
        // standing alone before, would collide a second time.
        PlaceStandalone(collider, false);
        if (!(local == s.local)) {
            s.local = local;
            body->state->partMoved = true;
        }
        return;
    }
    // The tag is filled in before the object joins the world or its proxy is refreshed, because
    // the pair filter reads it at that moment.
    s.tag.collider = &collider;
    s.tag.body = nullptr;
    s.tag.trigger = trigger;
    s.tag.layer = layer;
    s.tag.attachedTo = body;
    s.tag.dynamic = false;
    const Pose world = body != nullptr ? body->state->syncedPose * local : local;
    // Triggers are marked as giving no contact response; the flag is set again on each sync
    // because isTrigger can change.
    const int flags =
        btCollisionObject::CF_STATIC_OBJECT | (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
    const bool fresh = !s.object;
    if (fresh) {
        s.object = std::make_unique<btCollisionObject>();
    }
    if (fresh || surfaceChanged) {
        s.object->setFriction(s.friction);
        s.object->setRestitution(s.restitution);
    }
    // Shape and pose go in before the object joins, since Bullet works out its bounding box from
    // them on adding.
    if (fresh) {
        s.object->setCollisionShape(s.shape.get());
        s.object->setUserPointer(&s.tag);
        s.object->setUserIndex3(detail::kOurObjectMark);
        s.object->setCollisionFlags(flags);
        s.object->setWorldTransform(ToBullet(world));
        PlaceStandalone(collider, true);
        s.local = local;
        return;
    }
    bool placed = false;
    // Has to be compared before the next line replaces the stored pose.
    const bool moved = !(local == s.local) || reattach;
    s.local = local;
    s.object->setCollisionFlags(flags);
    if (shapeChanged) {
        s.object->setCollisionShape(s.shape.get());
    }
    if (moved || body != nullptr) { // a trigger riding on a body may have moved with it
        s.object->setWorldTransform(ToBullet(world));
        placed = true;
    }
    // A new owner, size or layer can change which pairs are allowed, so the proxy is refreshed and
    // its pairs are judged again. A mere move needs only a new bounding box.
    if (reattach || shapeChanged || layerChanged) {
        RefreshProxy(*s.object);
    } else if (placed && s.inWorld) {
        dynamics->updateSingleAabb(s.object.get());
    }
    // Sleeping bodies do not notice a static object moving in on them, so those near its new place
    // are woken; triggers push nothing and wake nobody.
    if (moved && !trigger) {
        WakeAround(*s.object);
    }
}

void PhysicsWorld::PlaceStandalone(Collider& collider, bool wanted) {
    detail::ColliderState& s = *collider.state;
    if (!wanted) {
        if (s.object) {
            // Taken out of the world before it is freed, because Bullet keeps a plain pointer to
            // it.
            if (s.inWorld) {
                dynamics->removeCollisionObject(s.object.get());
                s.inWorld = false;
            }
            s.object.reset();
        }
        return;
    }
    if (!s.object || s.inWorld) {
        return;
    }
    // Group and mask count only against objects without our tag; between tagged objects the pair
    // filter asks ShouldPair instead.
    dynamics->addCollisionObject(s.object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    // Like a static Bullet body: asleep, so that sleeping bodies resting on it are left alone and its
    // bounding box is refreshed only when the sync moves it.
    s.object->setActivationState(ISLAND_SLEEPING);
    s.inWorld = true;
}

void PhysicsWorld::Detach(Collider& collider) {
    detail::ColliderState& s = *collider.state;
    if (s.body != nullptr) {
        detail::BodyState& bs = *s.body->state;
        // Uses the kind recorded when the collider was attached, since the public isTrigger may
        // have changed since then.
        auto& list = s.solidInBody ? bs.solids : bs.triggers;
        list.erase(std::remove(list.begin(), list.end(), &collider), list.end());
        if (s.solidInBody) {
            bs.shapeDirty = true;
        }
        // A part that was visited along with its body has to be on the loose list again, or the
        // sync would lose sight of it.
        if (s.own) {
            bs.ownParts.erase(std::remove(bs.ownParts.begin(), bs.ownParts.end(), &collider),
                              bs.ownParts.end());
            s.own = false;
            AddLoose(collider);
        }
    }
    s.body = nullptr;
    s.anchor = nullptr;
    s.solidInBody = false;
    s.onBodyObject = false;
    s.attachmentKnown = false;
}

void PhysicsWorld::WakeAround(const btCollisionObject& object) {
    btVector3 min;
    btVector3 max;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), min, max);
    // Resting contacts may leave a small gap, so the box is grown by 0.05 on each side to reach
    // bodies that only just touch the object.
    const btVector3 slack(0.05f, 0.05f, 0.05f);
    AabbCollector collector;
    broadphase->aabbTest(min - slack, max + slack, collector);
    for (const btCollisionObject* other : collector.found) {
        // Kinematic bodies are left out, as they do not sleep and nothing pushes them.
        if (const BulletTag* tag = TagOf(other); tag != nullptr && tag->body != nullptr && tag->dynamic) {
            tag->body->state->body->activate(true);
        }
    }
}

void PhysicsWorld::ApplyBody(Rigidbody& rb, float stepSeconds) {
    detail::BodyState& s = *rb.state;
    btRigidBody& b = *s.body;
    const bool kinematic = rb.isKinematic;
    const float mass = std::max(rb.mass, kMinMass);
    // Read before s.kinematic is updated further down; afterwards the change could no longer be
    // seen.
    const bool becameDynamic = s.inWorld && s.kinematic && !kinematic;
    // Bullet files a body by its kind and shape when it is added, so a change of either takes it
    // out here and adds it again below, once everything is set.
    const bool reAdd = s.shapeDirty || kinematic != s.kinematic || !s.inWorld;
    if (reAdd && s.inWorld) {
        dynamics->removeRigidBody(&b);
        s.inWorld = false;
    }

    // Shape and the body's frame within its object.
    bool offsetChanged = false;
    if (s.shapeDirty) {
        // The offset is the pose of Bullet's body centre within the GameObject. When it changes,
        // the Bullet transform has to be set anew, or the object would jump by the difference.
        const Pose before = s.offset;
        RebuildBodyShape(rb);
        offsetChanged = !(before == s.offset);
        s.offsetIsIdentity = s.offset == Pose{};
        s.shapeDirty = false;
        s.partMoved = false;
    } else if (s.partMoved) {
        // A single box is centred on the body, so moving the collider only changes the offset and
        // the shape stays as it is.
        if (s.solids.size() == 1) {
            offsetChanged = !(s.offset == s.solids.front()->state->local);
            s.offset = s.solids.front()->state->local;
            s.offsetIsIdentity = s.offset == Pose{};
        } else if (s.compound) {
            // The compound keeps its centre and its children are moved about it. The false in each
            // call puts off the bounding box, which is worked out once after the loop.
            const Pose inverse = s.offset.Inverse();
            for (std::size_t i = 0; i < s.solids.size(); ++i) {
                s.compound->updateChildTransform(static_cast<int>(i),
                                                 ToBullet(inverse * s.solids[i]->state->local), false);
            }
            s.compound->recalculateLocalAabb();
        }
        s.partMoved = false;
    }

    if (s.materialDirty || reAdd) {
        ApplyMaterial(rb);
    }

    // Mass, damping, gravity, sweeping, frozen axes.
    const bool massChanged = reAdd || mass != s.mass;
    if (massChanged) {
        if (kinematic) {
            // Mass 0 keeps forces and contacts from moving the body; only its transform or
            // MovePosition does.
            b.setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
            b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            btVector3 inertia(0.0f, 0.0f, 0.0f);
            // The inertia of a unit cube is mass * (1 + 1) / 12, so mass 3 gives 0.5 about each
            // axis. With zero inertia a body without colliders could not be turned by a torque.
            if (s.solids.empty()) {
                inertia.setValue(mass / 6.0f, mass / 6.0f, mass / 6.0f); // a unit cube's
            } else {
                // Depends on the shape set above, so the mass has to follow the rebuild.
                b.getCollisionShape()->calculateLocalInertia(mass, inertia);
            }
            b.setCollisionFlags(b.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            b.setMassProps(mass, inertia);
        }
        b.updateInertiaTensor();
        s.mass = mass;
        s.kinematic = kinematic;
    }
    // The step length counts as well, because DampingFor works the damping out for one particular
    // step.
    if (rb.drag != s.drag || rb.angularDrag != s.angularDrag || stepSeconds != s.stepSeconds) {
        b.setDamping(DampingFor(rb.drag, stepSeconds), DampingFor(rb.angularDrag, stepSeconds));
        s.drag = rb.drag;
        s.angularDrag = rb.angularDrag;
        s.stepSeconds = stepSeconds;
    }
    const glm::vec3 pull = rb.useGravity && !kinematic ? gravityValue : glm::vec3(0.0f);
    // Has to come after the mass: Bullet stores gravity as a force, so a new mass needs it set
    // again even when the pull is unchanged.
    if (massChanged || pull != s.gravity) {
        b.setGravity(ToBullet(pull)); // Bullet turns it into a force with the current mass
        s.gravity = pull;
        b.activate(true);
    }
    if (reAdd || rb.collisionDetectionMode != s.detection) {
        // A radius of 0 turns sweeping off, as for Discrete or a body without solids. Otherwise it
        // is the smallest half extent of all parts: a box of half extents (0.5, 0.1, 0.5) gives
        // 0.1. Both continuous modes are treated alike.
        float radius = 0.0f;
        if (rb.collisionDetectionMode != CollisionDetectionMode::Discrete && !s.solids.empty()) {
            radius = std::numeric_limits<float>::max();
            for (const Collider* part : s.solids) {
                const glm::vec3& h = part->state->halfExtents;
                radius = std::min({radius, h.x, h.y, h.z});
            }
        }
        // Sweep when a step moves the body by more than its thinnest half, with a sphere that fits it.
        b.setCcdMotionThreshold(radius);
        b.setCcdSweptSphereRadius(radius);
        s.detection = rb.collisionDetectionMode;
    }
    if (reAdd || rb.constraints != s.constraints) {
        const RigidbodyConstraints c = rb.constraints;
        // A factor of 0 cancels what would move the body along that world axis, and 1 leaves it
        // free; the angular factor below does the same for turning.
        b.setLinearFactor(btVector3(HasConstraint(c, RigidbodyConstraints::FreezePositionX) ? 0.0f : 1.0f,
                                    HasConstraint(c, RigidbodyConstraints::FreezePositionY) ? 0.0f : 1.0f,
                                    HasConstraint(c, RigidbodyConstraints::FreezePositionZ) ? 0.0f : 1.0f));
        b.setAngularFactor(btVector3(HasConstraint(c, RigidbodyConstraints::FreezeRotationX) ? 0.0f : 1.0f,
                                     HasConstraint(c, RigidbodyConstraints::FreezeRotationY) ? 0.0f : 1.0f,
                                     HasConstraint(c, RigidbodyConstraints::FreezeRotationZ) ? 0.0f : 1.0f));
        s.constraints = c;
    }
    const int layer = rb.gameObject().layer;
    const bool layerChanged = layer != s.layer;
    // Filled in before the body is added, because the pair filter reads layer and kind from the
    // tag. The first sync comes through here too, since joining counts as a change of mass.
    if (layerChanged || massChanged) {
        s.layer = layer;
        s.tag.body = &rb;
        s.tag.layer = layer;
        s.tag.dynamic = !kinematic;
    }

    // Pose: a kinematic body goes where its transform (or MovePosition) says; a dynamic one keeps
    // its simulated pose unless its transform was set since the last step (a teleport).
    Pose target = s.syncedPose;
    detail::BodyRequests& asked = s.requests;
    // A request can carry only forces or a wake-up call; those must not count as a move, which
    // would place the body anew.
    const bool requested = s.requested && (asked.movePosition.has_value() || asked.moveRotation.has_value());
    if (requested) {
        if (asked.movePosition) {
            // Position and rotation are asked for separately; the one not given keeps the value
            // from the transform.
            target.position = *asked.movePosition;
        }
        if (asked.moveRotation) {
            target.rotation = glm::normalize(*asked.moveRotation);
        }
        // Used up here, while the remaining requests are applied at the end, once the body is in
        // the world.
        asked.movePosition.reset();
        asked.moveRotation.reset();
    }
    const bool placedAnew = !s.posed || offsetChanged || reAdd;
    if (kinematic) {
        if (placedAnew || !(target == s.simulatedPose)) {
            // Bullet works out the kinematic body's velocity from this move (so it pushes what it meets).
            b.setWorldTransform(ToBullet(target * s.offset));
            // Bullet takes the velocity from the distance between these two transforms. Making
            // them equal keeps a first placement from looking like a very fast move.
            if (placedAnew) {
                b.setInterpolationWorldTransform(b.getWorldTransform()); // placed, not swept
            }
        }
        // The transform needs writing only when a request moved the body; otherwise the pose came
        // from the transform in the first place. The flag stays set until WriteBack has run, even
        // over several syncs.
        s.writeBack = s.writeBack || requested;
        s.objectPose = s.simulatedPose = target;
    } else if (!s.posed || offsetChanged || requested || !(s.syncedPose == s.objectPose)) {
        // A teleport: the transform no longer holds the pose we last wrote, or the body is placed
        // for the first time. Both Bullet transforms and both interpolation poses are set, so that
        // Animate does not draw a streak between the old and the new place. The velocity is kept.
        const btTransform placed = ToBullet(target * s.offset);
        b.setWorldTransform(placed);
        b.setInterpolationWorldTransform(placed);
        b.activate(true);
        s.objectPose = s.simulatedPose = target;
        s.previous = target;
        s.current = target;
        s.writeBack = requested;
    }
    s.posed = true;
    // Also true after Animate has shown a pose between two steps: triggers placed from the shown
    // pose are put back at the simulated one.
    if (!(s.simulatedPose == s.syncedPose)) {
        PlaceRiders(rb); // moved by request: its triggers go with it for this step's tests
    }

    if (!s.inWorld) {
        // Comes after shape, mass, flags, tag and pose, all of which Bullet or the pair filter
        // reads when the body is added.
        dynamics->addRigidBody(
            &b, kinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter,
            btBroadphaseProxy::AllFilter);
        s.inWorld = true;
        if (kinematic) {
            // A kinematic body must not fall asleep, or its later moves would not reach the bodies
            // resting against it.
            b.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            b.forceActivationState(ACTIVE_TAG);
            b.activate(true);
        }
    } else if (layerChanged) {
        RefreshProxy(b);
    }
    if (becameDynamic) {
        // Let go: it starts from rest and falls.
        b.setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
        b.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
        b.setInterpolationWorldTransform(b.getWorldTransform());
    }

    // Requests.
    if (!s.requested) {
        return;
    }
    // For a kinematic body these requests are dropped, because the reset at the end clears them
    // all the same.
    if (!kinematic) {
        bool pushed = false;
        // Velocities are set first, so that changes and impulses from the same step add to them
        // instead of being overwritten.
        if (asked.setVelocity) {
            b.setLinearVelocity(ToBullet(*asked.setVelocity));
            pushed = true;
        }
        if (asked.setAngularVelocity) {
            b.setAngularVelocity(ToBullet(*asked.setAngularVelocity));
            pushed = true;
        }
        if (asked.angularVelocityChange != glm::vec3(0.0f)) {
            b.setAngularVelocity(b.getAngularVelocity() + ToBullet(asked.angularVelocityChange));
            pushed = true;
        }
        // Forces and torques are gathered by Bullet and spread over the coming step, while
        // impulses change the velocity at once.
        if (asked.force != glm::vec3(0.0f)) {
            b.applyCentralForce(ToBullet(asked.force));
            pushed = true;
        }
        if (asked.impulse != glm::vec3(0.0f)) {
            b.applyCentralImpulse(ToBullet(asked.impulse));
            pushed = true;
        }
        if (asked.torque != glm::vec3(0.0f)) {
            b.applyTorque(ToBullet(asked.torque));
            pushed = true;
        }
        if (asked.angularImpulse != glm::vec3(0.0f)) {
            b.applyTorqueImpulse(ToBullet(asked.angularImpulse));
            pushed = true;
        }
        if (pushed || asked.wake) {
            b.activate(true);
        }
        // Last, so that a request to sleep wins over a push or a wake-up made before the same
        // sync.
        if (asked.sleep) {
            b.setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
            b.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
            b.setActivationState(ISLAND_SLEEPING);
        }
    }
    asked = detail::BodyRequests{};
    s.requested = false;
}

void PhysicsWorld::RebuildBodyShape(Rigidbody& rb) {
    detail::BodyState& s = *rb.state;
    btRigidBody& b = *s.body;
    // Kept until the end of the sync, because the Bullet body points to it until one of the calls
    // below replaces it.
    if (s.compound) {
        Retire(std::move(s.compound));
    }
    // Without solids the body collides with nothing and its centre is the origin of its object.
    if (s.solids.empty()) {
        s.offset = Pose{};
        b.setCollisionShape(s.empty.get());
        return;
    }
    if (s.solids.size() == 1) {
        // One box: Bullet simulates the box itself, centred where the collider says.
        s.offset = s.solids.front()->state->local;
        // The body borrows the collider's own box, which is why a replaced box is retired and not
        // freed on the spot.
        b.setCollisionShape(s.solids.front()->state->shape.get());
        return;
    }
    // Several parts: a compound about their volume-weighted centre (a body of even density).
    glm::vec3 centre{0.0f};
    float volume = 0.0f;
    for (const Collider* part : s.solids) {
        const glm::vec3& h = part->state->halfExtents;
        // The full volume of the box from its half extents. The tiny extra keeps the sum above
        // zero when every part is flat. A cube of volume 1 at x = 0 and one of volume 8 at x = 3
        // give a centre at 24 / 9, about 2.67.
        const float v = 8.0f * h.x * h.y * h.z + 1e-9f;
        centre += v * part->state->local.position;
        volume += v;
    }
    s.offset = Pose{centre / volume, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
    s.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(s.solids.size()));
    const Pose inverse = s.offset.Inverse();
    for (const Collider* part : s.solids) {
        // Children are added in the order of solids, because ColliderOfHit and SurfaceOf use the
        // child's index in that list. The compound only points to the boxes; the colliders still
        // own them.
        s.compound->addChildShape(ToBullet(inverse * part->state->local), part->state->shape.get());
    }
    b.setCollisionShape(s.compound.get());
}

void PhysicsWorld::ApplyMaterial(Rigidbody& rb) {
    detail::BodyState& s = *rb.state;
    btRigidBody& b = *s.body;
    s.materialDirty = false;
    float friction = 0.5f; // a body without parts keeps Bullet's surface
    float restitution = 0.0f;
    bool mixed = false;
    if (!s.solids.empty()) {
        friction = s.solids.front()->state->friction;
        restitution = s.solids.front()->state->restitution;
        for (const Collider* part : s.solids) {
            // Compares each part with the first. One that differs is enough to have Bullet ask for
            // the surface contact by contact; until then the first part's values serve the whole
            // body.
            mixed = mixed || part->state->friction != friction || part->state->restitution != restitution;
        }
    }
    // Only a change is given to Bullet, so that platform code may set a body's surface itself.
    if (friction != s.friction || restitution != s.restitution) {
        b.setFriction(friction);
        b.setRestitution(restitution);
        s.friction = friction;
        s.restitution = restitution;
    }
    if (mixed != s.mixedMaterial) {
        // The flag makes Bullet call CombineSurfaces for this body's contacts; it is cleared again
        // when the parts agree, which saves the call.
        const int flag = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        b.setCollisionFlags(mixed ? (b.getCollisionFlags() | flag) : (b.getCollisionFlags() & ~flag));
        s.mixedMaterial = mixed;
    }
}

void PhysicsWorld::Retire(std::unique_ptr<btCollisionShape> shape) {
    retired.push_back(std::move(shape));
}

void PhysicsWorld::RefreshProxy(btCollisionObject& object) {
    // An object that is not in the broadphase has no proxy, and its pairs are judged when it
    // joins.
    if (object.getBroadphaseHandle() != nullptr) {
        dynamics->refreshBroadphaseProxy(&object);
    }
}

// Solids of a body have no object of their own, so they are covered by their body's proxy in the
// second loop.
void PhysicsWorld::RefreshAllProxies() {
    for (Collider* collider : colliders) {
        if (collider->state->object && collider->state->inWorld) {
            RefreshProxy(*collider->state->object);
        }
    }
    for (Rigidbody* rb : bodies) {
        if (rb->state->inWorld) {
            RefreshProxy(*rb->state->body);
        }
    }
    proxiesDirty = false;
}

// --- write-back ------------------------------------------------------------------------------------

void PhysicsWorld::WriteBack() {
    for (Rigidbody* rb : bodies) {
        detail::BodyState& s = *rb->state;
        // Bodies that have not been through a sync yet have no simulated pose to write.
        if (!s.inWorld) {
            continue;
        }
        btRigidBody& b = *s.body;
        if (s.kinematic) {
            // Only a requested move has to reach the transform, and its triggers then follow from
            // the pose that was written.
            if (s.writeBack) {
                s.objectPose = s.simulatedPose = WritePose(rb->transform(), s.objectPose);
                Written(*rb);
                s.writeBack = false;
                PlaceRiders(*rb);
            }
            s.previous = s.current = s.objectPose;
            continue;
        }
        const bool awake = b.isActive();
        // A body that fell asleep in this step still moved in it; one that slept before did not.
        if (!awake && !s.awakeLastStep) {
            s.previous = s.current;
            continue;
        }
        s.awakeLastStep = awake;
        Pose object = ToPose(b.getWorldTransform());
        // Bullet reports the body's centre, and undoing the offset gives the object: with an
        // offset of (0, 1, 0) and no rotation, a centre at (0, 5, 0) puts the object at (0, 4, 0).
        if (!s.offsetIsIdentity) {
            object = object * s.offset.Inverse();
        }
        // Stores the pose as it reads back from the transform, so the next sync finds an exact
        // match unless game code has moved the object.
        s.objectPose = s.simulatedPose = WritePose(rb->transform(), object);
        Written(*rb);
        // The old pose moves on before the new one comes in, leaving the two latest steps for
        // Animate to blend.
        s.previous = s.current;
        s.current = s.objectPose;
        s.writeBack = false;
        PlaceRiders(*rb);
    }
}

Pose PhysicsWorld::WritePose(Transform& t, const Pose& world) {
    if (t.parent() == nullptr) {
        // What SetPositionAndRotation does for a root, and what ReadChain then reads back.
        t.localPosition = world.position;
        t.localRotation = glm::normalize(world.rotation);
        return {t.localPosition, t.localRotation};
    }
    t.SetPositionAndRotation(world.position, world.rotation);
    // Going through a parent rounds the values, so the pose is read back the way ReadBody will
    // read it. Returning the pose that was asked for could make ApplyBody see a teleport after
    // each step.
    const ChainPose back = ReadChain(t, nullptr);
    return {back.position, back.rotation};
}

void PhysicsWorld::PlaceRiders(Rigidbody& rb) {
    detail::BodyState& s = *rb.state;
    for (Collider* rider : s.triggers) {
        detail::ColliderState& rs = *rider->state;
        if (rs.object) {
            rs.object->setWorldTransform(ToBullet(s.simulatedPose * rs.local));
            if (rs.inWorld) {
                // Riders count as asleep and Bullet does not refresh their boxes by itself;
                // without this the broadphase would look for their pairs at the old place.
                dynamics->updateSingleAabb(rs.object.get());
            }
        }
    }
}

} // namespace engine
