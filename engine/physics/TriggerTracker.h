// TriggerTracker: turns overlaps that involve a trigger collider into OnTriggerEnter/OnTriggerExit.
//
// Bullet's broadphase tells it (through the pair cache's ghost-pair hook) which pairs of collision
// objects with a trigger among them have touching bounding boxes; after each step only those
// candidates are tested exactly (box against box), and the set of overlapping collider pairs is diffed
// with the previous step's. So the cost grows with the pairs near triggers, not with the colliders
// in the world. Internal to engine/physics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/physics/OrientedBox.h"

namespace engine {

class Collider;
class PhysicsWorld;

namespace detail {
struct BulletTag;
}

class TriggerTracker final : public btGhostPairCallback {
public:
    explicit TriggerTracker(const PhysicsWorld& world) : physics(world) {}

    // Bullet's pair cache calls these as bounding boxes start and stop touching.
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override;
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1,
                                btDispatcher* dispatcher) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}

    // Called by the physics world after each step: exits first, then enters, each in a fixed order.
    void Dispatch();
    // A collider left the simulation and its overlaps end. A destroyed one sends its exits now (it
    // will not exist at the next step); a disabled or deactivated one with the next Dispatch.
    enum class Ending { NextStep, Now, Silently };
    void ColliderLeft(const Collider& collider, Ending ending);
    // The collider is about to be freed: exits still queued for it go out now.
    void ColliderDestroyed(const Collider& collider);
    // From now on overlaps end without messages (the world is closing).
    void Silence() { silent = true; }

    std::size_t CandidateCount() const { return candidates.size(); }
    std::size_t OverlapCount() const { return current.size(); }

private:
    struct CandidateKey {
        const void* a;
        const void* b;
        bool operator==(const CandidateKey&) const = default;
    };
    struct CandidateHash {
        std::size_t operator()(const CandidateKey& k) const {
            const auto x = reinterpret_cast<std::uintptr_t>(k.a);
            const auto y = reinterpret_cast<std::uintptr_t>(k.b);
            return static_cast<std::size_t>(x * 0x9e3779b97f4a7c15ull ^ (y + 0x7f4a7c15ull + (x << 6)));
        }
    };
    // A pair of collision objects whose bounding boxes touch, one of them a trigger.
    struct Candidate {
        CandidateKey key;
        const detail::BulletTag* a = nullptr;
        const detail::BulletTag* b = nullptr;
        // The last exact test of a pair of single colliders: the same two boxes give the same answer,
        // so resting pairs (a trigger and a sleeping body) skip the test.
        OrientedBox lastA;
        OrientedBox lastB;
        std::int8_t lastOverlap = -1; // -1: not tested yet
    };
    struct PairRecord {
        std::uint64_t key = 0;
        Ref<Collider> a; // the lower id first
        Ref<Collider> b;
        // The objects of the bodies the colliders belonged to when the overlap began: they get the
        // exit as they got the enter, even if the collider has moved to another body since.
        Ref<GameObject> aBody;
        Ref<GameObject> bBody;
        std::uint32_t seen = 0; // the dispatch that last found the overlap
        bool delivered = false; // the enter went out (an exit is owed)
    };

    // The colliders a collision object of ours stands for: itself, or the solid parts of a body.
    static std::span<Collider* const> PartsOf(const detail::BulletTag& tag);
    static GameObject* BodyObjectOf(const Collider& collider);
    static CandidateKey KeyOf(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1);
    // The collider's box as simulated, worked out once per dispatch.
    const OrientedBox& BoxOf(Collider& collider) const;
    bool BoxesOverlap(Candidate& candidate, Collider& a, Collider& b, bool single) const;
    void Collect();
    void Send(const PairRecord& record, bool enter) const;

    const PhysicsWorld& physics;
    bool silent = false;
    std::uint32_t stamp = 0;
    std::vector<Candidate> candidates; // dense, so that a dispatch walks memory in order
    std::unordered_map<CandidateKey, std::size_t, CandidateHash> candidateIndex;
    std::unordered_map<std::uint64_t, PairRecord> current;
    std::vector<PairRecord> queuedExits;
    // Scratch, kept to avoid allocating every step.
    std::vector<PairRecord> exits;
    std::vector<std::uint64_t> enters;
};

} // namespace engine
