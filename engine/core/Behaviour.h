// Behaviour: a component with an enabled flag, the engine-called hooks and waiting routines.
//
// Hooks are called only by the frame loop, in the documented order (docs/architecture.md, 3.3):
// Awake when the component exists on an object active in the hierarchy (deferred until the object
// first becomes active), OnEnable/OnDisable on every change of "active and enabled", Start before
// the first Update, OnDestroy when the object or component is torn down.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"

namespace engine {

class Collider;

class Behaviour : public Component {
public:
    ~Behaviour() override;

    bool enabled() const { return enabledSelf; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;

    // Starts the routine now (it runs up to its first wait). The routine belongs to this behaviour.
    CoroutineHandle StartCoroutine(Coroutine routine);
    void StopCoroutine(CoroutineHandle handle);
    void StopAllCoroutines();

    // Timed calls in game time, built on routines (so deactivation stops them too).
    template <class T> void Invoke(void (T::*method)(), float delay) {
        StartTimedCall(
            MethodTag(method), [this, method] { (static_cast<T*>(this)->*method)(); }, delay, -1.0f);
    }
    template <class T> void InvokeRepeating(void (T::*method)(), float delay, float interval) {
        StartTimedCall(
            MethodTag(method), [this, method] { (static_cast<T*>(this)->*method)(); }, delay, interval);
    }
    void CancelInvoke();
    template <class T> void CancelInvoke(void (T::*method)()) { CancelTimedCall(MethodTag(method)); }
    bool IsInvoking() const;
    template <class T> bool IsInvoking(void (T::*method)()) const {
        return IsTimedCallRunning(MethodTag(method));
    }

protected:
    Behaviour() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() { unusedHooks |= kFixedUpdate; }
    virtual void Update() { unusedHooks |= kUpdate; }
    virtual void LateUpdate() { unusedHooks |= kLateUpdate; }
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnAnimatorIK(int /*layer*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class World;
    friend class CoroutineScheduler;
    friend class GameObject;

    // Set by the default (empty) per-frame hooks the first time they run, so the frame loop drops a
    // behaviour from the lists of hooks it does not override.
    enum : std::uint8_t { kUpdate = 1, kFixedUpdate = 2, kLateUpdate = 4 };

    template <class M> static std::uint64_t MethodTag(M method) {
        std::array<unsigned char, sizeof(M)> bytes{};
        std::memcpy(bytes.data(), &method, sizeof(M));
        std::uint64_t hash = 1469598103934665603ull;
        for (unsigned char b : bytes) {
            hash = (hash ^ b) * 1099511628211ull;
        }
        return hash | 1; // never 0: 0 means "not a timed call"
    }
    void StartTimedCall(std::uint64_t tag, std::function<void()> call, float delay, float interval);
    void CancelTimedCall(std::uint64_t tag);
    bool IsTimedCallRunning(std::uint64_t tag) const;

    bool enabledSelf = true;
    bool awoken = false;
    bool started = false;
    bool enableCalled = false; // OnEnable ran and OnDisable has not yet
    bool startQueued = false;
    std::uint8_t unusedHooks = 0;
    std::array<std::int32_t, 3> listIndex{-1, -1, -1};
    std::vector<std::uint32_t> routineSlots;
};

} // namespace engine
