#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/data/Json.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/AdPlacements.h"
#include "game/foundation/Enums.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoWireRecords.h"
#include "game/foundation/SharedUtils.h"
#include "tests/game/support/GameTestSupport.h"

using engine::LogLevel;

namespace {

struct LogHelperCase {
    const char* name;
    void (*helper)(std::string_view);
    const char* prefix;
};

const LogHelperCase kLogHelpers[] = {
    {"ShowMessage_Lumo", &SharedUtils::ShowMessage_Lumo, "Lumoworks: "},
    {"ShowWarning_Lumo", &SharedUtils::ShowWarning_Lumo, "Lumoworks: "},
    {"ShowError_Lumo", &SharedUtils::ShowError_Lumo, "Lumoworks: "},
    {"ShowMessage_Qu", &SharedUtils::ShowMessage_Qu, "Coinwell: "},
    {"ShowWarning_Qu", &SharedUtils::ShowWarning_Qu, "Coinwell: "},
    {"ShowError_Qu", &SharedUtils::ShowError_Qu, "Coinwell: "},
};

} // namespace

TEST(SharedUtils, FieldsStartFromTheirInitialValuesInEveryWorld) {
    {
        engine::testkit::TestWorld t;
        SharedUtils::ProjectID = 7;
        SharedUtils::EnableLogs = true;
        SharedUtils::GameOrientation = Orientation::Portrait;
    }
    engine::testkit::TestWorld t;
    EXPECT_EQ(SharedUtils::GetProjectId(), -1);
    EXPECT_EQ(SharedUtils::Signature.Get(), "");
    EXPECT_FALSE(SharedUtils::EnableLogs);
    EXPECT_FALSE(SharedUtils::TestAds);
    EXPECT_EQ(SharedUtils::Brand.Get(), Brands::Vornic);
    EXPECT_EQ(SharedUtils::Platform.Get(), Platforms::Google);
    EXPECT_EQ(SharedUtils::Category.Get(), ProjectCategory::Action);
    EXPECT_EQ(SharedUtils::GameOrientation.Get(), Orientation::Landscape);
}

TEST(SharedUtils, LogHelpersWriteOnePlainEntryWithTheirPrefixOnlyWhileLogsAreOn) {
    for (const LogHelperCase& c : kLogHelpers) {
        SCOPED_TRACE(c.name);
        engine::testkit::TestWorld t;
        c.helper("before");
        EXPECT_TRUE(t.logs().Entries().empty()) << "logs are off in a fresh world";
        // Read at the moment of the call, as when the back end switches logs on during the run.
        SharedUtils::EnableLogs = true;
        c.helper("x");
        ASSERT_EQ(t.logs().Entries().size(), 1u);
        EXPECT_EQ(t.logs().Entries()[0].level, LogLevel::Info);
        EXPECT_EQ(t.logs().Entries()[0].message, std::string(c.prefix) + "x");
        SharedUtils::EnableLogs = false;
        c.helper("after");
        EXPECT_EQ(t.logs().Entries().size(), 1u);
    }
}

TEST(SharedUtils, ErrorTextTest) {
    struct Case {
        const char* body;
        bool lumo;        // HasError_Lumo(body, false)
        bool lumoIgnored; // HasError_Lumo(body, true)
        bool qu;          // HasError_Qu(body)
    };
    const Case cases[] = {
        {"Project record FAILED to load", true, false, true},
        {"failed", true, false, true},
        {"Sorry, no record", true, true, true},
        {"sOrRy", true, true, true},
        {"Invalid ProjectId or Signature", true, true, true},
        {"Signature MisMatch", true, true, true},
        {R"({"Data":[{"Placement":"LevelFailed","PlacementType":"Network","Use":1}]})", true, false, true},
        {R"({"TestAds":false,"ShowAds":true})", false, false, false},
        {"", false, false, false},
        {"fail ed, sorr y, in valid", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(SharedUtils::HasError_Lumo(c.body, false), c.lumo);
        EXPECT_EQ(SharedUtils::HasError_Lumo(c.body, true), c.lumoIgnored);
        EXPECT_EQ(SharedUtils::HasError_Qu(c.body), c.qu);
    }
}

TEST(SharedUtils, MetaFileIsFoundBesideTheContentFolder) {
    gametest::ScratchContent outer(false);
    // <outer>/content is the content root, so the meta file is <outer>/ProjectSettings/ProjectMeta.asset.
    engine::testkit::TestWorld::Options options;
    options.contentRoot = outer.Root() / "content" / "";
    std::filesystem::create_directories(options.contentRoot);
    engine::testkit::TestWorld t(options);

    const std::filesystem::path expected = outer.Root() / "ProjectSettings" / "ProjectMeta.asset";
    EXPECT_EQ(std::filesystem::path(SharedUtils::GetSavePath()), expected);
    EXPECT_FALSE(SharedUtils::GetMeta().has_value());
    outer.File("ProjectSettings/ProjectMeta.asset", "{}");
    EXPECT_TRUE(SharedUtils::GetMeta().has_value());
    outer.File("ProjectSettings/ProjectMeta.asset", "[1, 2");
    EXPECT_FALSE(SharedUtils::GetMeta().has_value());
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "ProjectMeta.asset"), 1);
}

TEST(JsonHelper, ReadsTheDataArrayOfAnObject) {
    EXPECT_TRUE(JsonHelper::FromJson<AdPlacementsServer>(R"({"Data": []})").empty());
    const auto rows = JsonHelper::FromJson<AdPlacementsServer>(
        R"({"Data": [{"Placement": "MainMenu", "PlacementType": "Both", "Use": 2},
                     {"Placement": "LevelFailed", "PlacementType": "Network", "Use": 0}]})");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Placement, "MainMenu");
    EXPECT_EQ(rows[0].PlacementType, "Both");
    EXPECT_EQ(rows[0].Use, 2);
    EXPECT_EQ(rows[1].Placement, "LevelFailed");
}

TEST(JsonHelper, TextThatIsNotAnObjectWithADataArrayThrows) {
    for (const char* text :
         {"", "[]", R"({"data": []})", R"({"Data": {}})", R"({"Data": [1]})", "{\"Data\": ["}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(JsonHelper::FromJson<AdPlacementsServer>(text), engine::JsonError);
    }
}

namespace {

// Every enumerator's number and name as the outside world spells them, both directions.
template <class E> void ExpectNames(const std::vector<std::pair<int, std::string>>& expected) {
    ASSERT_EQ(engine::EnumNames<E>::names.size(), expected.size());
    for (const auto& [number, name] : expected) {
        SCOPED_TRACE(name);
        const E value = static_cast<E>(number);
        EXPECT_EQ(engine::EnumToString(value), name);
        E parsed{};
        ASSERT_TRUE(engine::EnumFromString(name, parsed));
        EXPECT_EQ(static_cast<int>(parsed), number);
    }
}

} // namespace

TEST(Enums, NumbersAndNamesAreTheExternalOnes) {
    ExpectNames<Scenes>({{0, "SplashScreen"},
                         {1, "LoadingScreen"},
                         {2, "MainMenu"},
                         {3, "LevelSelection"},
                         {4, "PlayerSelection"},
                         {5, "GamePlay"}});
    ExpectNames<GameMode>({{0, "LevelMode"}, {1, "SurvivalMode"}});
    ExpectNames<GameState>(
        {{0, "None"}, {1, "GamePaused"}, {2, "GameResumed"}, {3, "GameWin"}, {4, "GameLoose"}});
    ExpectNames<SoundType>({{0, "GameSplash"},
                            {1, "MenusMusic"},
                            {2, "GamePlayMusic"},
                            {3, "LevelComplete"},
                            {4, "LevelFailed"},
                            {5, "ButtonPressed"},
                            {6, "CountDown"},
                            {7, "VirtualItemPurchased"}});
    ExpectNames<ItemPurchaseTypes>(
        {{0, "None"}, {1, "LevelBased"}, {2, "VirtualItem"}, {4, "VirtualOrCurrencyItem"}});
    ExpectNames<CurrencyTypes>({{0, "Coins"}, {1, "Other"}});
    ExpectNames<Platforms>({{0, "Google"}, {1, "Apple"}, {2, "Amazon"}, {3, "UDP"}});
    ExpectNames<Orientation>({{0, "Landscape"}, {1, "Portrait"}});
    ExpectNames<ProjectCategory>({{0, "Action"},
                                  {1, "Adventure"},
                                  {2, "Arcade"},
                                  {3, "Board"},
                                  {4, "Card"},
                                  {5, "Casino"},
                                  {6, "Casual"},
                                  {7, "Education"},
                                  {8, "Music"},
                                  {9, "Puzzle"},
                                  {10, "Racing"},
                                  {11, "RolePlaying"},
                                  {12, "Simulation"},
                                  {13, "Sports"},
                                  {14, "Strategy"},
                                  {15, "Trivia"},
                                  {16, "Word"}});
    ExpectNames<Brands>({{0, "Vornic"}, {1, "Palisto"}, {2, "Quillane"}, {3, "Durnhold"}});
    ExpectNames<PlacementNames>({{0, "MainMenu"},
                                 {1, "LevelSelection"},
                                 {2, "PlayerSelection"},
                                 {3, "LoadingScreen"},
                                 {4, "PauseScreen"},
                                 {5, "LevelComplete"},
                                 {6, "LevelFailed"}});
    ExpectNames<PlacementTypes>({{0, "Network"}, {1, "CrossPromo"}, {2, "Both"}});
    ExpectNames<AdTypes>({{1, "ICON"},
                          {2, "INTERSTITIAL"},
                          {3, "NATIVE"},
                          {4, "VIDEO"},
                          {5, "BANNER"},
                          {6, "REWARDED"},
                          {7, "INTERSTITIALVIDEO"},
                          {8, "NATIVEVIDEO"}});
    ExpectNames<Stage>({{0, "TESTING"}, {1, "PRODUCTION"}});
    ExpectNames<CampaignType>(
        {{0, "LocalCampaign"}, {1, "BrandCampaign"}, {2, "CategoryCampaign"}, {3, "UniversalCampaign"}});
    static_assert(sizeof(Scenes) == 4 && std::is_signed_v<std::underlying_type_t<AdTypes>>);
}

TEST(Enums, NamesAreCaseSensitiveAndUnknownTextLeavesTheValue) {
    PlacementNames placement = PlacementNames::PauseScreen;
    EXPECT_FALSE(engine::EnumFromString("levelfailed", placement));
    EXPECT_FALSE(engine::EnumFromString("Banner", placement));
    EXPECT_EQ(placement, PlacementNames::PauseScreen);
    EXPECT_EQ(engine::EnumToString(static_cast<AdTypes>(0)), "") << "AdTypes has no value 0";
}
