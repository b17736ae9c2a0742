/*
 * Keeps a list of collision-object pairs that have a trigger among them and turns it into enter
 * and exit messages. Bullet's pair callbacks fill and empty the list; Dispatch expands each pair
 * into colliders through Collect, refreshes the set of current overlaps, and sends what ended
 * before what began. The delivered flag ties the paths together: an exit goes out only for an
 * overlap whose enter was sent. Handlers run inside Send and may lead back into ColliderLeft or
 * ColliderDestroyed, so the lists and flags are settled before a message goes out.
 */
#include "engine/physics/TriggerTracker.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SimulationRecords.h"

namespace engine {

namespace {

bool IsTrigger(const btBroadphaseProxy* proxy) {
    const detail::BulletTag* tag =
        detail::TagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return tag != nullptr && tag->trigger;
}

// One key for a pair in either order, the lower id in the high half: ids 7 and 3 both ways give
// 0x0000000300000007. Sorting by key therefore orders pairs by lower id, then by higher id.
std::uint64_t PairKey(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t lo = std::min(x, y);
    const std::uint32_t hi = std::max(x, y);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

bool Involves(std::uint64_t key, std::uint32_t id) {
    return static_cast<std::uint32_t>(key >> 32) == id || static_cast<std::uint32_t>(key) == id;
}

} // namespace

// The span points into the tag or into the body's list of solids, so it holds only while neither
// changes. Collect can rely on it because no handler runs during the walk.
std::span<Collider* const> TriggerTracker::PartsOf(const detail::BulletTag& tag) {
    if (tag.collider != nullptr) {
        return {&tag.collider, 1};
    }
    if (tag.body != nullptr) {
        return tag.body->state->solids;
    }
    return {};
}

GameObject* TriggerTracker::BodyObjectOf(const Collider& collider) {
    Rigidbody* body = collider.state->body;
    return body != nullptr ? &body->gameObject() : nullptr;
}

// Bullet may name the two proxies in either order, so the pointers are sorted to make adding and
// removing meet at the same key. std::less gives a total order even for unrelated objects, which a
// plain < does not promise.
TriggerTracker::CandidateKey TriggerTracker::KeyOf(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) {
    const void* a = proxy0->m_clientObject;
    const void* b = proxy1->m_clientObject;
    return std::less<const void*>{}(a, b) ? CandidateKey{a, b} : CandidateKey{b, a};
}

btBroadphasePair* TriggerTracker::addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) {
    btGhostPairCallback::addOverlappingPair(proxy0, proxy1); // ghost objects of platform code still work
    if (!IsTrigger(proxy0) && !IsTrigger(proxy1)) {
        return nullptr;
    }
    const CandidateKey key = KeyOf(proxy0, proxy1);
    // A pair reported twice keeps its first entry, and with it the cached result of its last box
    // test.
    if (candidateIndex.try_emplace(key, candidates.size()).second) {
        Candidate& added = candidates.emplace_back();
        added.key = key;
        added.a = detail::TagOf(static_cast<const btCollisionObject*>(key.a));
        added.b = detail::TagOf(static_cast<const btCollisionObject*>(key.b));
    }
    return nullptr;
}

void* TriggerTracker::removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1,
                                            btDispatcher* dispatcher) {
    btGhostPairCallback::removeOverlappingPair(proxy0, proxy1, dispatcher);
    const auto it = candidateIndex.find(KeyOf(proxy0, proxy1));
    // Pairs without a trigger were never listed, so finding nothing here is normal.
    if (it == candidateIndex.end()) {
        return nullptr;
    }
    const std::size_t index = it->second;
    candidateIndex.erase(it);
    // The last candidate fills the gap, which keeps the array dense without shifting it. With five
    // candidates, removing index 1 moves number 4 there, and its index entry must change from 4 to
    // 1 or a later removal would hit the wrong slot.
    if (index + 1 != candidates.size()) {
        candidates[index] = candidates.back();
        candidateIndex[candidates[index].key] = index;
    }
    candidates.pop_back();
    return nullptr;
}

const OrientedBox& TriggerTracker::BoxOf(Collider& collider) const {
    detail::ColliderState& s = *collider.state;
    // Dispatch raises the stamp before collecting, so even in the first dispatch it differs from a
    // new collider's 0 and the box is computed. A collider in many pairs is worked out once.
    if (s.boxStamp != stamp) {
        s.box = s.SimulatedBox();
        s.boxStamp = stamp;
    }
    return s.box;
}

bool TriggerTracker::BoxesOverlap(Candidate& candidate, Collider& a, Collider& b, bool single) const {
    const OrientedBox& boxA = BoxOf(a);
    const OrientedBox& boxB = BoxOf(b);
    // A candidate has room for one remembered test. With several parts on a side, each part pair
    // would overwrite the last one's boxes, so those are tested afresh.
    if (!single) {
        return boxA.Overlaps(boxB);
    }
    if (candidate.lastOverlap < 0 || std::memcmp(&candidate.lastA, &boxA, sizeof boxA) != 0 ||
        std::memcmp(&candidate.lastB, &boxB, sizeof boxB) != 0) {
        candidate.lastA = boxA;
        candidate.lastB = boxB;
        candidate.lastOverlap = boxA.Overlaps(boxB) ? 1 : 0;
    }
    return candidate.lastOverlap == 1;
}

void TriggerTracker::Collect() {
    enters.clear();
    for (Candidate& candidate : candidates) {
        if (candidate.a == nullptr || candidate.b == nullptr) {
            continue; // an object of platform code
        }
        const std::span<Collider* const> partsA = PartsOf(*candidate.a);
        const std::span<Collider* const> partsB = PartsOf(*candidate.b);
        const bool single = partsA.size() == 1 && partsB.size() == 1;
        for (Collider* ca : partsA) {
            for (Collider* cb : partsB) {
                const detail::ColliderState& sa = *ca->state;
                const detail::ColliderState& sb = *cb->state;
                // The cheap rejections come first and the box test last. A pair turned down here
                // is not stamped, so if it overlapped before, Dispatch ends it: a layer change or
                // a pending destroy closes an overlap just as moving apart does.
                if ((!sa.trigger && !sb.trigger) || ca == cb || &ca->gameObject() == &cb->gameObject() ||
                    (sa.body != nullptr && sa.body == sb.body) || ca->IsDestroyPending() ||
                    cb->IsDestroyPending() || !physics.LayersCollide(sa.layer, sb.layer) ||
                    !BoxesOverlap(candidate, *ca, *cb, single)) {
                    continue;
                }
                const std::uint64_t key = PairKey(sa.id, sb.id);
                auto [it, inserted] = current.try_emplace(key);
                PairRecord& record = it->second;
                // Stamped before the early exit below, since a continuing overlap needs the new
                // stamp to survive Dispatch's sweep.
                record.seen = stamp;
                if (!inserted) {
                    continue;
                }
                Collider* first = sa.id < sb.id ? ca : cb;
                Collider* second = sa.id < sb.id ? cb : ca;
                record.key = key;
                record.a = first;
                record.b = second;
                // Bodies are noted only when the overlap begins; later dispatches leave them
                // alone.
                record.aBody = BodyObjectOf(*first);
                record.bBody = BodyObjectOf(*second);
                enters.push_back(key);
            }
        }
    }
}

void TriggerTracker::Dispatch() {
    // Swapped out first, so that exits queued by these handlers land in the emptied queue and wait
    // for the next dispatch instead of growing the list being walked.
    if (!queuedExits.empty()) {
        std::vector<PairRecord> due;
        due.swap(queuedExits);
        for (const PairRecord& record : due) {
            Send(record, false);
        }
    }

    // Overlaps found now are stamped; the ones left unstamped have ended.
    ++stamp;
    Collect();
    exits.clear();
    for (auto it = current.begin(); it != current.end();) {
        if (it->second.seen == stamp) {
            ++it;
            continue;
        }
        // An overlap that ended before its enter went out is dropped without an exit.
        if (it->second.delivered) {
            exits.push_back(it->second);
        }
        it = current.erase(it);
    }
    // The hash map has no dependable order; sorting by key makes the message order depend on
    // collider ids alone.
    std::sort(exits.begin(), exits.end(),
              [](const PairRecord& x, const PairRecord& y) { return x.key < y.key; });
    std::sort(enters.begin(), enters.end());

    // Handlers run from here on: they may disable, destroy or move colliders, which changes `current`.
    const std::vector<PairRecord> ending = exits;
    const std::vector<std::uint64_t> beginning = enters;
    for (const PairRecord& record : ending) {
        Send(record, false);
    }
    for (const std::uint64_t key : beginning) {
        // Looked up again for each key, because an earlier handler may have erased the entry
        // through ColliderLeft.
        auto it = current.find(key);
        if (it == current.end() || it->second.delivered) {
            continue; // ended by an earlier handler before it began
        }
        const Collider* a = it->second.a.Get();
        const Collider* b = it->second.b.Get();
        if (a == nullptr || b == nullptr || a->IsDestroyPending() || b->IsDestroyPending()) {
            current.erase(it);
            continue;
        }
        // Set before sending: if the handler disables one of the colliders, ColliderLeft must
        // already see that an exit is owed. The record is copied because that same call may erase
        // the map entry.
        it->second.delivered = true;
        const PairRecord record = it->second;
        Send(record, true);
    }
}

// The overlaps leave the current set whatever the ending, even when silent; only the messages
// depend on it. The records are gathered first and sent after the loop, so handlers cannot disturb
// the iteration.
void TriggerTracker::ColliderLeft(const Collider& collider, Ending ending) {
    const std::uint32_t id = collider.state->id;
    std::vector<PairRecord> ended;
    for (auto it = current.begin(); it != current.end();) {
        if (!Involves(it->first, id)) {
            ++it;
            continue;
        }
        if (it->second.delivered) {
            ended.push_back(it->second);
        }
        it = current.erase(it);
    }
    if (silent || ended.empty() || ending == Ending::Silently) {
        return;
    }
    std::sort(ended.begin(), ended.end(),
              [](const PairRecord& x, const PairRecord& y) { return x.key < y.key; });
    if (ending == Ending::Now) {
        for (const PairRecord& record : ended) {
            Send(record, false);
        }
    } else {
        queuedExits.insert(queuedExits.end(), ended.begin(), ended.end());
    }
}

void TriggerTracker::ColliderDestroyed(const Collider& collider) {
    const std::uint32_t id = collider.state->id;
    std::vector<PairRecord> due;
    // The stable partition keeps the queued order on both sides. The due records leave the queue
    // before any handler runs, so they are not sent again by the next Dispatch.
    auto keep = std::stable_partition(queuedExits.begin(), queuedExits.end(),
                                      [&](const PairRecord& r) { return !Involves(r.key, id); });
    due.assign(keep, queuedExits.end());
    queuedExits.erase(keep, queuedExits.end());
    if (silent) {
        return;
    }
    for (const PairRecord& record : due) {
        Send(record, false);
    }
}

void TriggerTracker::Send(const PairRecord& record, bool enter) const {
    Collider* a = record.a.Get();
    Collider* b = record.b.Get();
    // With either collider gone there is nothing to pass to a handler, so the whole message is
    // dropped for both sides.
    if (a == nullptr || b == nullptr) {
        return;
    }
    // A snapshot of the receivers: handlers add and remove components.
    struct Target {
        Ref<Behaviour> behaviour;
        Ref<Collider> other;
    };
    std::vector<Target> targets;
    const auto addObject = [&](const GameObject* object, Collider* other) {
        for (const auto& component : object->Components()) {
            if (auto* behaviour = dynamic_cast<Behaviour*>(component.get())) {
                targets.push_back({behaviour, other});
            }
        }
    };
    addObject(&a->gameObject(), b);
    // The body's object is told too when the collider sits on another object, such as a child.
    // When they are the same object it is skipped, or its behaviours would get the message twice.
    if (const GameObject* body = record.aBody.Get(); body != nullptr && body != &a->gameObject()) {
        addObject(body, b);
    }
    addObject(&b->gameObject(), a);
    if (const GameObject* body = record.bBody.Get(); body != nullptr && body != &b->gameObject()) {
        addObject(body, a);
    }
    for (const Target& target : targets) {
        Behaviour* behaviour = target.behaviour.Get();
        Collider* other = target.other.Get();
        // Checked just before each call, as a handler earlier in the list may have destroyed the
        // receiver or the other collider.
        if (behaviour == nullptr || other == nullptr) {
            continue;
        }
        if (enter) {
            World::SendTriggerEnter(*behaviour, *other);
        } else {
            World::SendTriggerExit(*behaviour, *other);
        }
    }
}

} // namespace engine
