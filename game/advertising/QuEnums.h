// Enumerations of the mediation settings, with their name tables (the settings asset writes them
// by name).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/data/Reflect.h"

// Banner size codes as the back end sends them.
enum class BannerSizes : int32_t {
    LARGE = 1,
    RECTANGLE = 2,
    BANNER = 3,
    SMART = 4,
};

template <> struct engine::EnumNames<BannerSizes> {
    static constexpr std::array<std::string_view, 4> names = {"LARGE", "RECTANGLE", "BANNER", "SMART"};
    static constexpr std::array<BannerSizes, 4> values = {BannerSizes::LARGE, BannerSizes::RECTANGLE,
                                                          BannerSizes::BANNER, BannerSizes::SMART};
};
