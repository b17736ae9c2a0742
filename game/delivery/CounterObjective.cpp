/*
 * Counts objects rather than colliders: enter and exit events keep a per-object overlap tally in
 * `inside`, and `count` is its size. When an entry brings the count to `Objects`, `done` latches,
 * the game manager is told and the object destroys itself.
 */
#include "game/delivery/CounterObjective.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "game/delivery/DeliveryTags.h"
#include "game/foundation/GameManager.h"

ENGINE_REGISTER_COMPONENT(CounterObjective)

namespace {

std::uintptr_t KeyOf(const engine::GameObject& go) {
    return reinterpret_cast<std::uintptr_t>(&go);
}

} // namespace

void CounterObjective::Start() {
    count = 0;
    inside.clear();
    if (auto* box = GetComponent<engine::BoxCollider>()) {
        box->isTrigger = true;
    } else {
        engine::Debug::LogWarning("CounterObjective on '" + gameObject().name + "': no BoxCollider");
    }
}

void CounterObjective::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& object = other.gameObject();
    if (done || object.tag != delivery::kPickableTag) {
        return;
    }
    // A new key starts at 0, so the first collider makes it 1. A box with two colliders reaches 2
    // and still counts once.
    if (++inside[KeyOf(object)] > 1) {
        return; // a second collider of an object already inside
    }
    count = static_cast<int32_t>(inside.size());
    if (count != Objects) {
        return;
    }
    // Set before the calls below, so trigger events they may cause find the objective already
    // finished and cannot complete it twice.
    done = true;
    if (changeTag) {
        object.tag = delivery::kTempTag;
    }
    GameManager::Instance().ObjectiveComplete();
    engine::Object::Destroy(&gameObject());
}

void CounterObjective::OnTriggerExit(engine::Collider& other) {
    if (done) {
        return;
    }
    // Whatever its tag now: an object counted while carriable leaves the count when it leaves.
    const auto it = inside.find(KeyOf(other.gameObject()));
    if (it != inside.end() && --it->second <= 0) {
        inside.erase(it);
    }
    count = static_cast<int32_t>(inside.size());
}
