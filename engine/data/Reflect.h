// Reflection vocabulary shared by every serialiser of the engine.
//
// A record or component lists its configured fields once, in declaration order:
//
//     template <class V> void Reflect(V& v) { v.Field("Coins", Coins); v.Method("Buy", &Store::Buy); }
//
// Visitors implement Field() and may ignore Method(). Enumerations get their text names from one
// table per enumeration (EnumNames<E>), used in both directions.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

// Specialise for every enumeration whose names travel as text:
//   template <> struct EnumNames<Scenes> {
//       static constexpr std::array names{std::string_view("SplashScreen"), ...};
//       static constexpr std::array values{Scenes::SplashScreen, ...};
//   };
template <class E> struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::names;
    EnumNames<E>::values;
};

// The enumerator's name, or an empty view for a value outside the table.
template <NamedEnum E> constexpr std::string_view EnumToString(E value) {
    const auto& values = EnumNames<E>::values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value) {
            return EnumNames<E>::names[i];
        }
    }
    return {};
}

// Exact, case-sensitive match of an enumerator name. Leaves `out` untouched when nothing matches.
template <NamedEnum E> constexpr bool EnumFromString(std::string_view text, E& out) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) {
            out = EnumNames<E>::values[i];
            return true;
        }
    }
    return false;
}

// A visitor that accepts everything and does nothing; used to probe whether a type reflects.
struct NullVisitor {
    template <class T> void Field(std::string_view, T&) {}
    template <class F> void Method(std::string_view, F) {}
};

template <class T>
concept Reflectable = requires(T& value, NullVisitor& visitor) {
    value.Reflect(visitor);
};

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

} // namespace engine
