// LoadingTypes: which indicator the loading screen shows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/data/Reflect.h"

// Fixes the number of each indicator type and pairs it with a name.
enum class LoadingTypes : int32_t {
    Bar = 0,
    Icon = 1,
};

// The arrays run in parallel: index 1 pairs "Icon" with LoadingTypes::Icon. A new type needs an
// entry in both.
template <> struct engine::EnumNames<LoadingTypes> {
    static constexpr std::array<std::string_view, 2> names = {"Bar", "Icon"};
    static constexpr std::array<LoadingTypes, 2> values = {LoadingTypes::Bar, LoadingTypes::Icon};
};
