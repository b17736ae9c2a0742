// WorldStatic: a value that reads and assigns like a static field but lives in the world in force.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/core/World.h"

namespace engine {

// A value that reads and assigns like a static field but lives in the world in force, so that a
// fresh world starts from `initial` again:
//     static inline engine::WorldStatic<bool> EnableLogs{false};
//     EnableLogs = true; if (EnableLogs) ...
// Each world's value is built in place: a copy of `initial` for copyable types, a value-initialised
// T for move-only ones (a sole owner is a WorldStatic<std::unique_ptr<X>>, empty in a fresh world).
template <class T> class WorldStatic {
public:
    WorldStatic() = default;
    explicit WorldStatic(T initialValue) : initial(std::move(initialValue)) {
        static_assert(std::is_copy_constructible_v<T>,
                      "WorldStatic: only a copyable value can have an initial value; a move-only one "
                      "starts value-initialised in every world");
    }
    WorldStatic(const WorldStatic&) = delete;

    T& Get() const {
        World& world = World::Require();
        if (cachedSerial != world.Serial()) {
            cached = &world.StaticSlot<T>(this, [this]() -> T {
                if constexpr (std::is_copy_constructible_v<T>) {
                    return initial;
                } else {
                    return T{};
                }
            });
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
