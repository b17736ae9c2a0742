// AnimatedPropertyTable: per component type, how a clip's property name ("alpha", "m_Color.a",
// "offset.x") finds a float member through the type's Reflect fields. Types listed here are animated
// through a pointer to the member; other registered components still animate through their
// serialised fields (slower, plain float and vector fields only): see AnimatedProperty.
//
// Property names match field names without a leading "m_" and without regard to case; ".x/.y/.z/.w"
// and ".r/.g/.b/.a" pick a component of a glm vector; "outer.inner" walks into a nested record.
// Like the component registry, this is code metadata: the same for every World.
#pragma once

#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/data/Reflect.h"

namespace engine {

// "m_Color.a" -> {"m_Color", "a"}; "alpha" -> {"alpha", ""}.
std::pair<std::string_view, std::string_view> SplitPropertyPath(std::string_view path);
// True when a clip's property segment names the field `fieldName` ("m_FillAmount" ~ "fillAmount").
bool PropertyNameMatches(std::string_view segment, std::string_view fieldName);
// 0..3 for x/y/z/w and r/g/b/a, -1 otherwise.
int VectorComponentIndex(std::string_view component);

namespace detail {

template <class T> struct IsFloatVector : std::false_type {};
template <glm::length_t N> struct IsFloatVector<glm::vec<N, float, glm::defaultp>> : std::true_type {};

struct FloatFieldFinder {
    std::string_view property;
    float* found = nullptr;

    template <class F> void Field(std::string_view name, F& value) {
        if (found != nullptr) {
            return;
        }
        const auto [head, rest] = SplitPropertyPath(property);
        if (PropertyNameMatches(head, name)) {
            found = FloatIn(value, rest);
        }
    }
    template <class M> void Method(std::string_view, M) {}

    template <class F> static float* FloatIn(F& value, std::string_view rest) {
        if constexpr (std::is_same_v<F, float>) {
            return rest.empty() ? &value : nullptr;
        } else if constexpr (IsFloatVector<F>::value) {
            const int i = VectorComponentIndex(rest);
            return i >= 0 && i < F::length() ? &value[i] : nullptr;
        } else if constexpr (Reflectable<F>) {
            if (rest.empty()) {
                return nullptr;
            }
            FloatFieldFinder inner{rest};
            value.Reflect(inner);
            return inner.found;
        } else {
            return nullptr;
        }
    }
};

} // namespace detail

class AnimatedPropertyTable {
public:
    using FindFloat = float* (*)(Component& component, std::string_view property);

    static AnimatedPropertyTable& Get();

    template <class T> bool Register() {
        static_assert(std::is_base_of_v<Component, T> && Reflectable<T>,
                      "AnimatedPropertyTable::Register<T>: T is a component with a Reflect(visitor) member");
        byType[std::type_index(typeid(T))] = [](Component& c, std::string_view property) -> float* {
            detail::FloatFieldFinder finder{property};
            static_cast<T&>(c).Reflect(finder);
            return finder.found;
        };
        return true;
    }
    // The finder of the component's exact type, or null.
    FindFloat Find(const Component& component) const;

private:
    std::unordered_map<std::type_index, FindFloat> byType;
};

#define ENGINE_DETAIL_ANIMATED_CONCAT2(a, b) a##b
#define ENGINE_DETAIL_ANIMATED_CONCAT(a, b) ENGINE_DETAIL_ANIMATED_CONCAT2(a, b)
// Lists T's float fields for animation by pointer; put it beside the component's registration.
#define ENGINE_REGISTER_ANIMATED_PROPERTIES(T)                                                               \
    namespace {                                                                                              \
    [[maybe_unused]] const bool ENGINE_DETAIL_ANIMATED_CONCAT(engineAnimatedProperties_, __LINE__) =         \
        ::engine::AnimatedPropertyTable::Get().Register<T>();                                                \
    }

} // namespace engine
