/*
 * Connects a component's enabled flag, routines and timed calls to the world that runs them.
 * Enable changes go through the world's hook lists, while routines and timed calls go to its
 * coroutine scheduler with this behaviour as owner. A timed call is an ordinary routine with a
 * tag, by which it is later found or cancelled.
 */
#include "engine/core/Behaviour.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

Behaviour::~Behaviour() {
    // Asks for the current world rather than requiring one, so a behaviour can also be destroyed
    // when there is none.
    if (World* world = World::Current()) {
        world->Coroutines().Detach(*this);
    }
}

void Behaviour::SetEnabled(bool value) {
    if (enabledSelf == value) {
        return;
    }
    // Stored before the activity check, so a change made on an inactive object is remembered even
    // though no hook runs now.
    enabledSelf = value;
    if (IsDestroyPending() || !gameObject().activeInHierarchy()) {
        return;
    }
    World& world = World::Require();
    if (value) {
        world.ApplyBehaviourState(*this, true);
    } else if (enableCalled) {
        // Disabling only the component keeps its routines running; deactivating the object does not.
        enableCalled = false;
        world.RemoveFromHookListsOf(*this);
        OnDisable();
    }
}

bool Behaviour::isActiveAndEnabled() const {
    return enableCalled && !IsDestroyPending();
}

CoroutineHandle Behaviour::StartCoroutine(Coroutine routine) {
    if (IsDestroyPending() || !gameObject().activeInHierarchy()) {
        Debug::LogError("Coroutine couldn't be started because the game object '" + gameObject().name +
                        "' is inactive");
        return {};
    }
    return World::Require().Coroutines().Start(*this, std::move(routine));
}

void Behaviour::StopCoroutine(CoroutineHandle handle) {
    World::Require().Coroutines().Stop(handle);
}

void Behaviour::StopAllCoroutines() {
    World::Require().Coroutines().StopAll(*this);
}

namespace {
// The parameters are taken by value so that they live in the coroutine's frame across the waits.
// Delay 2 and interval 0.5 aim for calls at 2, 2.5 and 3 seconds; Invoke passes -1, which skips
// the loop after one call.
Coroutine TimedCall(std::function<void()> call, float delay, float interval) {
    co_await WaitForSeconds(delay);
    call();
    while (interval >= 0.0f) {
        co_await WaitForSeconds(interval);
        call();
    }
}
} // namespace

// Unlike StartCoroutine, this drops the request without logging when the object is inactive or
// being destroyed.
void Behaviour::StartTimedCall(std::uint64_t tag, std::function<void()> call, float delay, float interval) {
    if (IsDestroyPending() || !gameObject().activeInHierarchy()) {
        return;
    }
    World::Require().Coroutines().Start(*this, TimedCall(std::move(call), delay, interval), tag);
}

void Behaviour::CancelTimedCall(std::uint64_t tag) {
    World::Require().Coroutines().StopTagged(*this, tag);
}

bool Behaviour::IsTimedCallRunning(std::uint64_t tag) const {
    return World::Require().Coroutines().IsTagged(*this, tag);
}

void Behaviour::CancelInvoke() {
    // MethodTag sets the lowest bit, so 0 can't be mistaken for the tag of one method.
    CancelTimedCall(0);
}

bool Behaviour::IsInvoking() const {
    return IsTimedCallRunning(0);
}

} // namespace engine
