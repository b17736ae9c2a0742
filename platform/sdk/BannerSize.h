// BannerSize: the banner size the mediation SDK is asked to load. Standard sizes are fixed in
// density-independent pixels; the adaptive one fills the screen's width at a height the SDK picks.
#pragma once

namespace platform {

struct BannerSize {
    enum class Kind { Banner, Large, Rectangle, Adaptive };

    Kind kind = Kind::Adaptive;
    int width = 0;  // 0: as wide as the screen
    int height = 0; // 0: the SDK's choice for the screen

    static constexpr BannerSize Standard() { return {Kind::Banner, 320, 50}; }
    static constexpr BannerSize Large() { return {Kind::Large, 320, 90}; }
    static constexpr BannerSize Rectangle() { return {Kind::Rectangle, 300, 250}; }
    static constexpr BannerSize Smart() { return {Kind::Adaptive, 0, 0}; }

    constexpr bool operator==(const BannerSize&) const = default;
};

} // namespace platform
