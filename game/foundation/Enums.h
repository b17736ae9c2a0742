// The shared enumerations of the game. Every enumeration is a 32-bit signed integer. Where an
// enumerator's name travels as text (scene names, requests to the back end, placement tables read
// from it), the name is external text and spelled exactly as here. One name table per enumeration
// (engine::EnumNames) serves both directions:
//     engine::EnumToString(Platforms::Google) == "Google"
//     engine::EnumFromString("LevelFailed", placement)
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/data/Reflect.h"

// Framework enumerations.

enum class Scenes : int32_t {
    SplashScreen = 0,
    LoadingScreen = 1,
    MainMenu = 2,
    LevelSelection = 3,
    PlayerSelection = 4,
    GamePlay = 5,
};

enum class GameMode : int32_t {
    LevelMode = 0,
    SurvivalMode = 1,
};

// GameManager keeps a single value of this type, so the states replace one another: PauseTimer
// overwrites whatever stood there. GameLoose also works as a latch, since a second loss report is
// dropped while the state still has that value.
enum class GameState : int32_t {
    None = 0,
    GamePaused = 1,
    GameResumed = 2,
    GameWin = 3,
    GameLoose = 4,
};

// Music loops and effects share this one type: PlayMusicLoop and PlaySingleSFX both take it, so
// the compiler does not notice an effect passed where a loop is meant.
enum class SoundType : int32_t {
    GameSplash = 0,
    MenusMusic = 1,
    GamePlayMusic = 2,
    LevelComplete = 3,
    LevelFailed = 4,
    ButtonPressed = 5,
    CountDown = 6,
    VirtualItemPurchased = 7,
};

// The numbers jump from 2 to 4, so a value here is not a position in the name table and must not
// be used as an index.
enum class ItemPurchaseTypes : int32_t {
    None = 0,
    LevelBased = 1,
    VirtualItem = 2,
    VirtualOrCurrencyItem = 4,
};

enum class CurrencyTypes : int32_t {
    Coins = 0,
    Other = 1,
};

// Project and advertising enumerations.

enum class Platforms : int32_t {
    // A new platform needs more than a line here and in the name table: RecordOf, GetRateUsURL,
    // GetMoreGamesURL and CopyGoogleSettingstoOthers in LumoSettings each switch over these
    // values.
    Google = 0,
    Apple = 1,
    Amazon = 2,
    // LumoSettings keeps a separate project record for UDP, but SharedUtils::Platform receives
    // Google in its place.
    UDP = 3,
};

enum class Orientation : int32_t {
    Landscape = 0,
    Portrait = 1,
};

enum class ProjectCategory : int32_t {
    Action = 0,
    Adventure = 1,
    Arcade = 2,
    Board = 3,
    Card = 4,
    Casino = 5,
    Casual = 6,
    Education = 7,
    Music = 8,
    Puzzle = 9,
    Racing = 10,
    RolePlaying = 11,
    Simulation = 12,
    Sports = 13,
    Strategy = 14,
    Trivia = 15,
    Word = 16,
};

// The enumerator names double as resource names: GetBrandLogo appends the name to its folder path,
// so a renamed brand needs its logo renamed as well.
enum class Brands : int32_t {
    Vornic = 0,
    Palisto = 1,
    Quillane = 2,
    Durnhold = 3,
};

// Four names also occur in Scenes, with other numbers: MainMenu is 0 here and 2 there,
// LoadingScreen 3 here and 1 there. Going from one type to the other has to go by name, not by a
// cast.
enum class PlacementNames : int32_t {
    MainMenu = 0,
    LevelSelection = 1,
    PlayerSelection = 2,
    LoadingScreen = 3,
    PauseScreen = 4,
    LevelComplete = 5,
    LevelFailed = 6,
};

enum class PlacementTypes : int32_t {
    Network = 0,
    CrossPromo = 1,
    Both = 2,
};

// Numbering starts at 1: there is no value 0.
enum class AdTypes : int32_t {
    // As zero is no enumerator, a value-initialised AdTypes names no kind of ad; pass a real one
    // to calls such as DestroyAd.
    ICON = 1,
    INTERSTITIAL = 2,
    NATIVE = 3,
    VIDEO = 4,
    BANNER = 5,
    REWARDED = 6,
    INTERSTITIALVIDEO = 7,
    NATIVEVIDEO = 8,
};

enum class Stage : int32_t {
    TESTING = 0,
    PRODUCTION = 1,
};

// LumoSettings has a member with this same name, which is why its code writes ::CampaignType when
// it means the type.
enum class CampaignType : int32_t {
    LocalCampaign = 0,
    BrandCampaign = 1,
    CategoryCampaign = 2,
    UniversalCampaign = 3,
};

// Name tables, in value order.

template <> struct engine::EnumNames<Scenes> {
    // The two arrays are parallel: a name belongs to the value at the same index, as
    // "LevelSelection" and Scenes::LevelSelection do at index 3. A new enumerator needs an entry
    // at the same place in both, and both sizes raised. An initialiser that is too long fails to
    // compile, but one that is too short compiles and leaves an empty name or a zero value at the
    // end.
    static constexpr std::array<std::string_view, 6> names = {
        "SplashScreen", "LoadingScreen", "MainMenu", "LevelSelection", "PlayerSelection", "GamePlay"};
    static constexpr std::array<Scenes, 6> values = {Scenes::SplashScreen,    Scenes::LoadingScreen,
                                                     Scenes::MainMenu,        Scenes::LevelSelection,
                                                     Scenes::PlayerSelection, Scenes::GamePlay};
};

template <> struct engine::EnumNames<GameMode> {
    static constexpr std::array<std::string_view, 2> names = {"LevelMode", "SurvivalMode"};
    static constexpr std::array<GameMode, 2> values = {GameMode::LevelMode, GameMode::SurvivalMode};
};

template <> struct engine::EnumNames<GameState> {
    static constexpr std::array<std::string_view, 5> names = {"None", "GamePaused", "GameResumed", "GameWin",
                                                              "GameLoose"};
    static constexpr std::array<GameState, 5> values = {GameState::None, GameState::GamePaused,
                                                        GameState::GameResumed, GameState::GameWin,
                                                        GameState::GameLoose};
};

template <> struct engine::EnumNames<SoundType> {
    static constexpr std::array<std::string_view, 8> names = {
        "GameSplash",  "MenusMusic",    "GamePlayMusic", "LevelComplete",
        "LevelFailed", "ButtonPressed", "CountDown",     "VirtualItemPurchased"};
    static constexpr std::array<SoundType, 8> values = {
        SoundType::GameSplash,    SoundType::MenusMusic,          SoundType::GamePlayMusic,
        SoundType::LevelComplete, SoundType::LevelFailed,         SoundType::ButtonPressed,
        SoundType::CountDown,     SoundType::VirtualItemPurchased};
};

template <> struct engine::EnumNames<ItemPurchaseTypes> {
    static constexpr std::array<std::string_view, 4> names = {"None", "LevelBased", "VirtualItem",
                                                              "VirtualOrCurrencyItem"};
    // Here position and value part: index 3 holds VirtualOrCurrencyItem, whose value is 4. A cast
    // of the index would give 3, which is no enumerator.
    static constexpr std::array<ItemPurchaseTypes, 4> values = {
        ItemPurchaseTypes::None, ItemPurchaseTypes::LevelBased, ItemPurchaseTypes::VirtualItem,
        ItemPurchaseTypes::VirtualOrCurrencyItem};
};

template <> struct engine::EnumNames<CurrencyTypes> {
    static constexpr std::array<std::string_view, 2> names = {"Coins", "Other"};
    static constexpr std::array<CurrencyTypes, 2> values = {CurrencyTypes::Coins, CurrencyTypes::Other};
};

template <> struct engine::EnumNames<Platforms> {
    // UDP keeps its own name here, so the text for a UDP build depends on the source of the value:
    // "UDP" from LumoSettings::GetPlatform, "Google" from SharedUtils::Platform.
    static constexpr std::array<std::string_view, 4> names = {"Google", "Apple", "Amazon", "UDP"};
    static constexpr std::array<Platforms, 4> values = {Platforms::Google, Platforms::Apple,
                                                        Platforms::Amazon, Platforms::UDP};
};

template <> struct engine::EnumNames<Orientation> {
    static constexpr std::array<std::string_view, 2> names = {"Landscape", "Portrait"};
    static constexpr std::array<Orientation, 2> values = {Orientation::Landscape, Orientation::Portrait};
};

template <> struct engine::EnumNames<ProjectCategory> {
    // The rows hold six names here and three values below, so match the pairs by position and not
    // by line: "Music" and ProjectCategory::Music are both at index 8.
    static constexpr std::array<std::string_view, 17> names = {
        "Action",     "Adventure", "Arcade",   "Board",  "Card",   "Casino",
        "Casual",     "Education", "Music",    "Puzzle", "Racing", "RolePlaying",
        "Simulation", "Sports",    "Strategy", "Trivia", "Word"};
    static constexpr std::array<ProjectCategory, 17> values = {
        ProjectCategory::Action,     ProjectCategory::Adventure, ProjectCategory::Arcade,
        ProjectCategory::Board,      ProjectCategory::Card,      ProjectCategory::Casino,
        ProjectCategory::Casual,     ProjectCategory::Education, ProjectCategory::Music,
        ProjectCategory::Puzzle,     ProjectCategory::Racing,    ProjectCategory::RolePlaying,
        ProjectCategory::Simulation, ProjectCategory::Sports,    ProjectCategory::Strategy,
        ProjectCategory::Trivia,     ProjectCategory::Word};
};

template <> struct engine::EnumNames<Brands> {
    static constexpr std::array<std::string_view, 4> names = {"Vornic", "Palisto", "Quillane", "Durnhold"};
    static constexpr std::array<Brands, 4> values = {Brands::Vornic, Brands::Palisto, Brands::Quillane,
                                                     Brands::Durnhold};
};

template <> struct engine::EnumNames<PlacementNames> {
    // "LevelComplete" and "LevelFailed" are texts of SoundType too. The enumeration asked for
    // decides the meaning: "LevelComplete" stands for 5 here and for 3 there.
    static constexpr std::array<std::string_view, 7> names = {
        "MainMenu",    "LevelSelection", "PlayerSelection", "LoadingScreen",
        "PauseScreen", "LevelComplete",  "LevelFailed"};
    static constexpr std::array<PlacementNames, 7> values = {
        PlacementNames::MainMenu,      PlacementNames::LevelSelection, PlacementNames::PlayerSelection,
        PlacementNames::LoadingScreen, PlacementNames::PauseScreen,    PlacementNames::LevelComplete,
        PlacementNames::LevelFailed};
};

template <> struct engine::EnumNames<PlacementTypes> {
    static constexpr std::array<std::string_view, 3> names = {"Network", "CrossPromo", "Both"};
    static constexpr std::array<PlacementTypes, 3> values = {
        PlacementTypes::Network, PlacementTypes::CrossPromo, PlacementTypes::Both};
};

template <> struct engine::EnumNames<AdTypes> {
    static constexpr std::array<std::string_view, 8> names = {
        "ICON", "INTERSTITIAL", "NATIVE", "VIDEO", "BANNER", "REWARDED", "INTERSTITIALVIDEO", "NATIVEVIDEO"};
    // Positions run one behind the values: ICON is at index 0 with value 1, NATIVEVIDEO at index 7
    // with value 8.
    static constexpr std::array<AdTypes, 8> values = {
        AdTypes::ICON,     AdTypes::INTERSTITIAL,      AdTypes::NATIVE,     AdTypes::VIDEO, AdTypes::BANNER,
        AdTypes::REWARDED, AdTypes::INTERSTITIALVIDEO, AdTypes::NATIVEVIDEO};
};

template <> struct engine::EnumNames<Stage> {
    static constexpr std::array<std::string_view, 2> names = {"TESTING", "PRODUCTION"};
    static constexpr std::array<Stage, 2> values = {Stage::TESTING, Stage::PRODUCTION};
};

template <> struct engine::EnumNames<CampaignType> {
    static constexpr std::array<std::string_view, 4> names = {"LocalCampaign", "BrandCampaign",
                                                              "CategoryCampaign", "UniversalCampaign"};
    static constexpr std::array<CampaignType, 4> values = {
        CampaignType::LocalCampaign, CampaignType::BrandCampaign, CampaignType::CategoryCampaign,
        CampaignType::UniversalCampaign};
};
