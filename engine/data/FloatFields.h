// Float fields by property path, the naming rule of animation clips: "alpha", "m_Color.a",
// "offset.x". Names match field names without a leading "m_" and without regard to case;
// ".x/.y/.z/.w" and ".r/.g/.b/.a" pick a component of a glm vector; "outer.inner" walks into a nested
// record. The component registry keeps a finder per registered type, so any component's float
// fields can be written by pointer.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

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

// The float `property` names in a T (a record that reflects its fields), or null.
template <class T, class Base> float* FindFloatField(Base& object, std::string_view property) {
    detail::FloatFieldFinder finder{property};
    static_cast<T&>(object).Reflect(finder);
    return finder.found;
}

} // namespace engine
