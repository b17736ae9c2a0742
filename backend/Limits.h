// Bounds of what the back end accepts: the longest value of each request field, and the range of
// each number the admin command stores. A request field over its cap is refused before any work
// (and so never reaches a cache key); an admin number outside its range, or not finite, is refused
// at the command with a message naming the field.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace backend::limits {

// Longest accepted value of a request field, in bytes.
inline constexpr std::size_t kSignature = 128; // credentials are 35 to 55 characters
inline constexpr std::size_t kVersion = 64;    // an app version such as "2.0.0-rc1"
inline constexpr std::size_t kNumber = 16;     // ProjectId, ProjectIdN, Count: decimal 32-bit numbers
inline constexpr std::size_t kName = 32;       // Platform, Brand, Category: enumerator names

// The byte budget of one worker's reply cache (keys and bodies); it is emptied when full.
inline constexpr std::size_t kReplyCacheBytes = 8u << 20;

// A number of the admin command: its option, the member it becomes, its unit and its range.
struct NumberRange {
    std::string_view option;
    std::string_view member;
    double lowest;
    double highest;
};

inline constexpr NumberRange kBannerSize{"--size", "BannerSize (1 LARGE to 4 SMART)", 1, 4};
inline constexpr NumberRange kBannerPosition{"--position", "BannerPosition (1 top, 2 bottom)", 1, 2};
inline constexpr NumberRange kAdTimer{"--timer", "AdTimer (seconds)", 0, 3600};
inline constexpr NumberRange kPlacementUse{"--use", "Use (0 off, 1 on)", 0, 1};
inline constexpr NumberRange kCampaignPosition{"--position", "the campaign position", 0, 1000000};
inline constexpr NumberRange kProjectId{"--id", "the project number", 1, 2147483647};

// Nothing when `value` is finite and within `range`; otherwise the message for the operator.
std::optional<std::string> CheckNumber(const NumberRange& range, double value);

} // namespace backend::limits
