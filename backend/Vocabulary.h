// The words the back end reads from requests and writes into replies. The back end does not link the
// game, so it keeps its own copy of the enumerator names (a test checks them against the
// game's tables in game/foundation/Enums.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace backend::vocab {

// Platforms: Google = 0, Apple = 1, Amazon = 2, UDP = 3.
inline constexpr std::array<std::string_view, 4> kPlatforms = {"Google", "Apple", "Amazon", "UDP"};
// Banner records carry only these three.
inline constexpr std::array<std::string_view, 3> kBannerPlatforms = {"Google", "Apple", "Amazon"};
// Brands: Vornic = 0 .. Durnhold = 3.
inline constexpr std::array<std::string_view, 4> kBrands = {"Vornic", "Palisto", "Quillane", "Durnhold"};
// ProjectCategory: Action = 0 .. Word = 16.
inline constexpr std::array<std::string_view, 17> kCategories = {
    "Action", "Adventure", "Arcade",      "Board",      "Card",   "Casino",   "Casual", "Education", "Music",
    "Puzzle", "Racing",    "RolePlaying", "Simulation", "Sports", "Strategy", "Trivia", "Word"};
// PlacementNames: MainMenu = 0 .. LevelFailed = 6.
inline constexpr std::array<std::string_view, 7> kPlacementNames = {
    "MainMenu",    "LevelSelection", "PlayerSelection", "LoadingScreen",
    "PauseScreen", "LevelComplete",  "LevelFailed"};
// PlacementTypes: Network = 0, CrossPromo = 1, Both = 2.
inline constexpr std::array<std::string_view, 3> kPlacementTypes = {"Network", "CrossPromo", "Both"};
// AdTypes, value = index + 1 (there is no 0).
inline constexpr std::array<std::string_view, 8> kAdTypes = {
    "ICON", "INTERSTITIAL", "NATIVE", "VIDEO", "BANNER", "REWARDED", "INTERSTITIALVIDEO", "NATIVEVIDEO"};
// CampaignType: the campaign scope of a promoted project, value = index.
inline constexpr std::array<std::string_view, 4> kCampaignTypes = {"LocalCampaign", "BrandCampaign",
                                                                   "CategoryCampaign", "UniversalCampaign"};
// Short scope words of the admin commands, same order as kCampaignTypes.
inline constexpr std::array<std::string_view, 4> kScopeWords = {"local", "brand", "category", "universal"};
// The networks of the key records.
inline constexpr std::array<std::string_view, 7> kNetworks = {
    "ISKey", "AdmobAppId", "FBAppId", "GAGameKey", "GASecretKey", "FPGameId", "FPAPIKey"};

// Index of `word` in `table` (exact, case-sensitive), or nullopt.
template <std::size_t N>
constexpr std::optional<int32_t> IndexOf(const std::array<std::string_view, N>& table,
                                         std::string_view word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == word) {
            return static_cast<int32_t>(i);
        }
    }
    return std::nullopt;
}

template <std::size_t N>
constexpr bool Contains(const std::array<std::string_view, N>& table, std::string_view word) {
    return IndexOf(table, word).has_value();
}

// The words of the client's error tests (HasError_Qu / HasError_Lumo), matched without case.
// A stored text containing one of them makes the game take a valid reply for a refusal; the admin
// commands warn about such texts.
std::optional<std::string_view> ErrorWordIn(std::string_view text);

} // namespace backend::vocab
