// Ref<T>: a weak, typed handle to an engine object. It reads as null once the object is destroyed
// (at the end of the frame of a Destroy, or at once for DestroyImmediate). Cheap to copy and compare;
// every cross-object reference of the game (configured fields, singleton Instances) is one.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/core/Object.h"

namespace engine {

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {
        if (object != nullptr) {
            index = object->HandleIndex();
            generation = object->HandleGeneration();
        }
    }
    template <class U>
    requires std::is_base_of_v<T, U> Ref(const Ref<U>& other)
        : index(other.RawIndex()), generation(other.RawGeneration()) {}

    // The object, or null when it has been destroyed (or never was set).
    T* Get() const { return static_cast<T*>(detail::ResolveHandle(index, generation)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    // Identity, not liveness: two Refs to the same (possibly destroyed) object are equal.
    bool operator==(const Ref& other) const { return index == other.index && generation == other.generation; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* object) const { return Get() == object; }

    std::uint32_t RawIndex() const { return index; }
    std::uint32_t RawGeneration() const { return generation; }

private:
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
};

// Downcast through a component or object type; null when the object is of another type.
template <class T, class U> Ref<T> RefCast(const Ref<U>& ref) {
    return Ref<T>(dynamic_cast<T*>(ref.Get()));
}

} // namespace engine
