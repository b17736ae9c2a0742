// PersistentSingleton<T>: the idiom of a process-wide component (the fade system, the sound
// controller, the mediation controller, ...): the first instance to wake becomes the instance and
// its object survives scene loads; a later copy destroys its own object at once. Per world, like
// every static of the game, so a fresh world starts with no instance.
//
//     namespace { engine::PersistentSingleton<FadeSystem> singleton; }
//     FadeSystem* FadeSystem::Instance() { return singleton.Get(); }
//     void FadeSystem::Awake() {
//         if (!singleton.Claim(*this)) return; // a duplicate: its object is already gone
//         ...                                  // set-up of the one instance
//     }
#pragma once

#include <type_traits>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/WorldStatic.h"

namespace engine {

template <class T> class PersistentSingleton {
public:
    PersistentSingleton() = default;
    PersistentSingleton(const PersistentSingleton&) = delete;
    PersistentSingleton& operator=(const PersistentSingleton&) = delete;

    // The live instance; null before one woke, and from the moment its object is destroyed.
    T* Get() const {
        T* live = instance.Get().Get();
        return live != nullptr && !live->IsDestroyPending() ? live : nullptr;
    }

    // Called from the component's Awake. True when `self` became the instance: its (root) object now
    // survives scene loads. False when another live instance exists: `self`'s object has been
    // destroyed (it counts as gone for lookups at once) and the caller must return.
    bool Claim(T& self) {
        static_assert(std::is_base_of_v<Component, T>, "PersistentSingleton<T>: T must be a component type");
        T* live = Get();
        if (live != nullptr && live != &self) {
            Object::Destroy(&self.gameObject());
            return false;
        }
        instance = Ref<T>(&self);
        Object::DontDestroyOnLoad(&self.gameObject());
        return true;
    }

private:
    WorldStatic<Ref<T>> instance{};
};

} // namespace engine
