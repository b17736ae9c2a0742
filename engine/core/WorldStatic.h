// WorldStatic: a value that reads and assigns like a static field but lives in the world in force.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/core/World.h"

namespace engine {

// A value that reads and assigns like a static field but lives in the world in force, so that a
// fresh world starts from `initial` again:
//     static inline engine::WorldStatic<bool> EnableLogs{false};
//     EnableLogs = true; if (EnableLogs) ...
template <class T> class WorldStatic {
public:
    WorldStatic() = default;
    explicit WorldStatic(T initialValue) : initial(std::move(initialValue)) {}
    WorldStatic(const WorldStatic&) = delete;

    T& Get() const {
        World& world = World::Require();
        if (cachedSerial != world.Serial()) {
            cached = &world.StaticSlot<T>(this, initial);
            cachedSerial = world.Serial();
        }
        return *cached;
    }
    operator T&() const { return Get(); }
    T* operator->() const { return &Get(); }
    WorldStatic& operator=(T value) {
        Get() = std::move(value);
        return *this;
    }

private:
    T initial{};
    mutable std::uint64_t cachedSerial = 0;
    mutable T* cached = nullptr;
};

} // namespace engine
