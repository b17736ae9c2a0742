/*
 * Checks LumoSettings, a single shared instance, through its static getters, its public fields and
 * its JSON form. A typical test builds a TestWorld first and then calls Instance(), so the
 * settings come from the content of that world; a field written on the instance shows up in the
 * getters at once. Tests that need other content create a ScratchContent before the world and pass
 * its options in. Fields are changed and not put back, so the tests count on a new world bringing
 * newly loaded settings. OverrideSharedData hands the project-wide values on to SharedUtils, where
 * the tests read them back.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/data/Json.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SharedUtils.h"
#include "tests/game/support/GameTestSupport.h"

namespace {

// The private members travel in the serialised form only.
nlohmann::ordered_json Serialised() {
    // Every call serialises the instance anew, so a check made after a change sees the new values.
    // Enums come out as numbers, which is why callers compare with 0 or 3 and not with names.
    return nlohmann::ordered_json::parse(engine::Json::ToJson(LumoSettings::Instance()));
}

} // namespace

// Project ID 1001 and the two advertising switches differ from the built-in defaults (0 and off),
// so they show that the asset was read. Ten levels, three players and the TESTING stage equal the
// defaults and would pass without it.
TEST(LumoSettings, TheShippedAssetDescribesThisGame) {
    engine::testkit::TestWorld t;
    const LumoSettings& s = LumoSettings::Instance();
    EXPECT_EQ(s.resourcePath, "Quorvane/Lumoworks/LumoSettings") << "loaded from the resource, not defaults";
    EXPECT_EQ(LumoSettings::GetProjectID(), 1001);
    EXPECT_EQ(LumoSettings::GetPlayableLevels(), 10);
    EXPECT_EQ(LumoSettings::GetTotalPlayers(), 3);
    EXPECT_TRUE(LumoSettings::IsAdvertisementsEnabled());
    EXPECT_TRUE(LumoSettings::IsCrossPromoEnabled());
    EXPECT_EQ(LumoSettings::GetProjectStage(), Stage::TESTING);
    EXPECT_TRUE(s.EnableLogs) << "logs on while testing";
    std::string why;
    // The text in `why` is filled in on refusal and printed if the check fails.
    // SignatureValidation below has the length limits that the shipped signature must meet.
    EXPECT_TRUE(LumoSettings::ValidateSignature(LumoSettings::GetSignature(), why)) << why;
    // With a start position of 0, rfind can only match at the very beginning, so this is a prefix
    // test that leaves the port open.
    EXPECT_EQ(LumoSettings::GetBackendURL().rfind("http://127.0.0.1:", 0), 0u);
    // Walks the placement values 0 to 6 by cast.
    for (int i = 0; i < 7; ++i) {
        const auto name = static_cast<PlacementNames>(i);
        SCOPED_TRACE(engine::EnumToString(name));
        ASSERT_TRUE(LumoSettings::GetPlacementByName(name).has_value());
    }
    // Seven different names were found above, so a table of exactly seven rows has one row for
    // each and no duplicates.
    EXPECT_EQ(s.AdPlacement.size(), 7u);
    EXPECT_EQ(t.logs().Count(engine::LogLevel::Error), 0);
}

TEST(LumoSettings, AMissingAssetGivesTheDefaults) {
    // Declared ahead of the world, so it is destroyed after it and the content outlasts its
    // reader.
    gametest::ScratchContent empty(false);
    engine::testkit::TestWorld t(empty.Options());
    const LumoSettings& s = LumoSettings::Instance();
    EXPECT_EQ(&s, &LumoSettings::Instance()) << "one instance for the run";
    EXPECT_EQ(LumoSettings::GetProjectID(), 0);
    // A missing signature is an absent value here, not an empty string. OverrideSharedData turns
    // it into "" further down.
    EXPECT_FALSE(LumoSettings::GetSignature().has_value());
    EXPECT_FALSE(LumoSettings::IsAdvertisementsEnabled());
    EXPECT_FALSE(LumoSettings::IsCrossPromoEnabled());
    EXPECT_FALSE(LumoSettings::IsGameStoreEnabled());
    EXPECT_TRUE(LumoSettings::EnableFadeTransition());
    EXPECT_FLOAT_EQ(LumoSettings::GetFadeSpeed(), 1.5f);
    EXPECT_FLOAT_EQ(LumoSettings::GetDefaultTimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(LumoSettings::GetPauseTimeScale(), 0.01f);
    EXPECT_TRUE(LumoSettings::GetLockLevels());
    EXPECT_EQ(LumoSettings::GetPlayableLevels(), 10);
    EXPECT_TRUE(LumoSettings::GetLockPlayers());
    EXPECT_EQ(LumoSettings::GetTotalPlayers(), 3);
    EXPECT_EQ(LumoSettings::GetPlatform(), Platforms::Google);
    EXPECT_EQ(LumoSettings::GetProjectStage(), Stage::TESTING);
    // The unfetched links hold this text, so has_value() on the rate-us link does not tell a
    // caller that a real link is there.
    EXPECT_EQ(LumoSettings::GetFacebookURL(), "Not Fetched");
    EXPECT_EQ(LumoSettings::GetRateUsURL(), "Not Fetched");
    EXPECT_FALSE(LumoSettings::GetPlacementByName(PlacementNames::MainMenu).has_value());
    // The two campaign fields start from different values, 0 and 3, although both take a
    // CampaignType.
    EXPECT_EQ(Serialised()["CampaignType"], 0);
    EXPECT_EQ(Serialised()["ReceiveUniversalAds"], 3);
    EXPECT_EQ(LumoSettings::GetBrandLogo(), nullptr);

    LumoSettings::OverrideSharedData();
    EXPECT_EQ(SharedUtils::GetProjectId(), 0) << "only -1 stops the remote configuration";
    EXPECT_EQ(SharedUtils::Signature.Get(), "");
    EXPECT_EQ(t.logs().Count(engine::LogLevel::Error), 0) << "a missing asset is not an error";
}

// Gives every platform a record and links of its own, so a getter that picks the wrong one returns
// a visibly wrong value.
TEST(LumoSettings, PlatformDependentGetters) {
    engine::testkit::TestWorld t;
    LumoSettings& s = LumoSettings::Instance();
    s.ProjectData_Google = ProjectInfo("G", Brands::Vornic, ProjectCategory::Racing, "g.app");
    s.ProjectData_Apple = ProjectInfo("A", Brands::Palisto, ProjectCategory::Puzzle, "a.app");
    s.ProjectData_Amazon = ProjectInfo("Z", Brands::Quillane, ProjectCategory::Card, "z.app");
    s.ProjectData_UDP = ProjectInfo("U", Brands::Vornic, ProjectCategory::Word, "u.app");
    s.RateUs_Google = "rate-g";
    s.RateUs_Apple = "rate-a";
    s.RateUs_Amazon = "rate-z";
    s.MoreGames_Google = "more-g";
    s.MoreGames_Apple = "more-a";
    s.MoreGames_Amazon = "more-z";

    // An absent link means the getter must return no value at all, which differs from returning an
    // empty string.
    struct Case {
        Platforms platform;
        std::string name;
        Brands brand;
        std::optional<std::string> rateUs;
        std::optional<std::string> moreGames;
    };
    // UDP has a fixed rate-us text and no more-games link, whatever the fields hold. Platform 9
    // matches no record: the project name is empty, the brand is Durnhold and both links are
    // absent. Durnhold is not the brand of a reset record, which is Vornic.
    const Case cases[] = {
        {Platforms::Google, "G", Brands::Vornic, "rate-g", "more-g"},
        {Platforms::Apple, "A", Brands::Palisto, "rate-a", "more-a"},
        {Platforms::Amazon, "Z", Brands::Quillane, "rate-z", "more-z"},
        {Platforms::UDP, "U", Brands::Vornic, "UPD RateUs", std::nullopt},
        {static_cast<Platforms>(9), "", Brands::Durnhold, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.platform));
        // The plain getters follow this field, while GetProjectInfoExplicit takes the platform as
        // an argument. Both must arrive at the same record.
        s.Platform = c.platform;
        EXPECT_EQ(LumoSettings::GetProjectInfo().ProjectName, c.name);
        EXPECT_EQ(LumoSettings::GetProjectInfoExplicit(c.platform).ProjectName, c.name);
        EXPECT_EQ(LumoSettings::GetBrand(), c.brand);
        EXPECT_EQ(LumoSettings::GetRateUsURL(), c.rateUs);
        EXPECT_EQ(LumoSettings::GetMoreGamesURL(), c.moreGames);
    }
}

TEST(LumoSettings, OverrideSharedDataCopiesTheProjectWidePart) {
    // Pairs the platform chosen in the settings with the one expected in SharedUtils; they differ
    // for UDP alone.
    struct Case {
        Platforms platform;
        Platforms shared; // what the ad layers see
    };
    for (const Case c :
         {Case{Platforms::Google, Platforms::Google}, Case{Platforms::Apple, Platforms::Apple},
          Case{Platforms::Amazon, Platforms::Amazon}, Case{Platforms::UDP, Platforms::Google}}) {
        SCOPED_TRACE(engine::EnumToString(c.platform));
        engine::testkit::TestWorld t;
        LumoSettings& s = LumoSettings::Instance();
        s.Platform = c.platform;
        s.ProjectID = 42;
        s.UserSignature = "sig";
        s.EnableLogs = false;
        s.EnableTestAds = true;
        s.ProjectOrientation = Orientation::Portrait;
        ProjectInfo info("P", Brands::Quillane, ProjectCategory::Trivia, "p.app");
        // All four records are emptied and only the selected one then receives `info`. The
        // Durnhold brand marks the Google record as a decoy: on Apple, Amazon or UDP, copying from
        // Google would give Durnhold where Quillane is expected. UDP needs this most, since it is
        // reported as Google but must use its own record.
        s.ProjectData_Google = s.ProjectData_Apple = s.ProjectData_Amazon = s.ProjectData_UDP = ProjectInfo();
        s.ProjectData_Google.Brand = Brands::Durnhold; // the selected record is the one copied
        *(c.platform == Platforms::Google   ? &s.ProjectData_Google
          : c.platform == Platforms::Apple  ? &s.ProjectData_Apple
          : c.platform == Platforms::Amazon ? &s.ProjectData_Amazon
                                            : &s.ProjectData_UDP) = info;
        // Starts as the opposite of the setting, so the false read back later must have come from
        // the override.
        SharedUtils::EnableLogs = true;
        // Listeners run once SharedUtils is current.
        std::vector<int32_t> heard;
        // The listener keeps a reference to the local `heard`, so it has to be removed before this
        // turn of the loop ends. A single 42 in the list proves that it ran once and that the
        // project ID had been copied by then.
        const auto id = LumoSettings::OnSharedDataOverridden().Add(
            [&heard]() { heard.push_back(SharedUtils::GetProjectId()); });

        LumoSettings::OverrideSharedData();
        LumoSettings::OnSharedDataOverridden().Remove(id);
        EXPECT_EQ(heard, std::vector<int32_t>{42});
        EXPECT_EQ(SharedUtils::GetProjectId(), 42);
        EXPECT_EQ(SharedUtils::Signature.Get(), "sig");
        EXPECT_FALSE(SharedUtils::EnableLogs);
        EXPECT_TRUE(SharedUtils::TestAds);
        EXPECT_EQ(SharedUtils::Brand.Get(), Brands::Quillane);
        EXPECT_EQ(SharedUtils::GameOrientation.Get(), Orientation::Portrait);
        EXPECT_EQ(SharedUtils::Platform.Get(), c.shared);
        EXPECT_EQ(SharedUtils::Category.Get(), ProjectCategory::Trivia);
    }
}

// Only the copy in SharedUtils is mapped to Google. The Platform field stays UDP, and the link
// getters go by that field.
TEST(LumoSettings, UdpBuildsAreGoogleBuildsToTheAdLayersButKeepTheirLinks) {
    engine::testkit::TestWorld t;
    LumoSettings::Instance().Platform = Platforms::UDP;
    LumoSettings::OverrideSharedData();
    EXPECT_EQ(SharedUtils::Platform.Get(), Platforms::Google);
    EXPECT_EQ(LumoSettings::GetRateUsURL(), "UPD RateUs");
    EXPECT_EQ(LumoSettings::GetMoreGamesURL(), std::nullopt);
}

// LevelComplete stands in rows 0 and 2 with different values. Row 0 is returned even though its
// Use is false, so the lookup does not skip rows that are switched off, and callers have to check
// Use themselves.
TEST(LumoSettings, PlacementLookupTakesTheFirstRowOfAName) {
    engine::testkit::TestWorld t;
    LumoSettings::OverridePlacements({
        AdPlacements(false, PlacementNames::LevelComplete, PlacementTypes::CrossPromo),
        AdPlacements(true, PlacementNames::MainMenu, PlacementTypes::Network),
        AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both),
    });
    const auto found = LumoSettings::GetPlacementByName(PlacementNames::LevelComplete);
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(found->Use);
    EXPECT_EQ(found->PlacementType, PlacementTypes::CrossPromo);
    EXPECT_FALSE(LumoSettings::GetPlacementByName(PlacementNames::PauseScreen).has_value());

    // An empty list clears the table; it does not mean "keep the old rows".
    LumoSettings::OverridePlacements({});
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(LumoSettings::GetPlacementByName(static_cast<PlacementNames>(i)).has_value());
    }
}

// Needs no world, because the result depends on the arguments alone.
TEST(LumoSettings, SignatureValidation) {
    struct Case {
        std::optional<std::string> signature;
        bool valid;
        const char* message;
    };
    // The limits are inclusive: 34 characters are refused, 35 and 55 pass, 56 are refused. A row
    // of identical letters passes, so the content plays no part here. An absent and an empty
    // signature share one message, different from that for a wrong length.
    const Case cases[] = {
        {std::nullopt, false, "Please provide your user signature !"},
        {std::string(), false, "Please provide your user signature !"},
        {std::string(34, 'x'), false, "Please provide a valid user signature !"},
        {std::string(35, 'x'), true, ""},
        {std::string(55, 'x'), true, ""},
        {std::string(56, 'x'), false, "Please provide a valid user signature !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature ? std::to_string(c.signature->size()) : "none");
        std::string message;
        EXPECT_EQ(LumoSettings::ValidateSignature(c.signature, message), c.valid);
        EXPECT_EQ(message, c.message);
    }
}

// The switches alternate between true and false, so swapping two neighbours fails the test. The
// two campaigns have the same type and would compile in either order; here the first becomes
// CampaignType 2 and the second ReceiveUniversalAds 1.
TEST(LumoSettings, OverrideProjectSettingsSetsTheSixSwitchesInOrder) {
    engine::testkit::TestWorld t;
    LumoSettings::OverrideProjectSettings(true, false, true, false, CampaignType::CategoryCampaign,
                                          CampaignType::BrandCampaign);
    const LumoSettings& s = LumoSettings::Instance();
    EXPECT_TRUE(s.EnableTestAds);
    EXPECT_FALSE(s.EnableAdvertisements);
    EXPECT_TRUE(s.EnableCrossPromo);
    EXPECT_FALSE(s.EnableLogs);
    EXPECT_EQ(Serialised()["CampaignType"], 2);
    EXPECT_EQ(Serialised()["ReceiveUniversalAds"], 1);
}

// The copy goes to the selected platform only, despite the plural in the method's name. With
// Google selected, none of the other three records changes.
TEST(LumoSettings, CopyGoogleSettingsToTheSelectedPlatform) {
    engine::testkit::TestWorld t;
    LumoSettings& s = LumoSettings::Instance();
    for (Platforms platform : {Platforms::Google, Platforms::Apple, Platforms::Amazon, Platforms::UDP}) {
        SCOPED_TRACE(engine::EnumToString(platform));
        // One world serves all turns, so the record filled by the previous turn has to be emptied
        // first.
        s.ResetAllSettings();
        s.ProjectData_Google =
            ProjectInfo("Truck", Brands::Palisto, ProjectCategory::Simulation, "com.truck");
        s.ProjectData_Google.Version = "2.0";
        s.ProjectData_Google.BuildCode = 20;
        s.Platform = platform;
        s.CopyGoogleSettingstoOthers();
        for (Platforms other : {Platforms::Apple, Platforms::Amazon, Platforms::UDP}) {
            const ProjectInfo info = LumoSettings::GetProjectInfoExplicit(other);
            // Vornic, Action and empty texts are the values of a reset record. Version "2.0" and
            // build code 20 must not arrive even in the record that is copied to.
            const bool copied = other == platform;
            EXPECT_EQ(info.ProjectName, copied ? "Truck" : "");
            EXPECT_EQ(info.Brand, copied ? Brands::Palisto : Brands::Vornic);
            EXPECT_EQ(info.Category, copied ? ProjectCategory::Simulation : ProjectCategory::Action);
            EXPECT_EQ(info.BundleIdentifier, copied ? "com.truck" : "");
            EXPECT_EQ(info.Version, "") << "each store has its own release";
            EXPECT_EQ(info.BuildCode, 0);
        }
    }
}

TEST(LumoSettings, ResetOperations) {
    engine::testkit::TestWorld t;
    LumoSettings& s = LumoSettings::Instance();
    s.AppleID = "123";
    s.ResetAllSettings();
    EXPECT_EQ(s.AppleID, "");
    EXPECT_EQ(s.ProjectData_Google.ProjectName, "");
    EXPECT_EQ(s.ProjectData_UDP.Brand, Brands::Vornic);

    s.InterstitialAds.resize(3);
    s.VideoAds.resize(2);
    s.InterstitialVideoAds.resize(1);
    LumoSettings::ResetAdvertisementsData();
    EXPECT_EQ(s.Icon, nullptr);
    EXPECT_TRUE(s.InterstitialAds.empty());
    // clear() alone would leave the capacity of three elements, so the reset has to release the
    // storage as well.
    EXPECT_EQ(s.InterstitialAds.capacity(), 0u);
    EXPECT_TRUE(s.VideoAds.empty());
    EXPECT_TRUE(s.InterstitialVideoAds.empty());

    // Five differs from the default of three, so the getter must be returning what was set.
    LumoSettings::SetTotalPlayers(5);
    EXPECT_EQ(LumoSettings::GetTotalPlayers(), 5);
}

TEST(LumoSettings, BrandLogoIsTheBrandsPicture) {
    gametest::ScratchContent content(false);
    // A 1x1 PNG under the Palisto brand's name.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
        0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The size is passed explicitly because the picture contains zero bytes; a string built from
    // the pointer alone would end at the first one.
    content.File("Resources/Quorvane/BrandLogo/Palisto.png",
                 std::string(reinterpret_cast<const char*>(png), sizeof png));
    engine::testkit::TestWorld t(content.Options());
    // Without a settings asset the platform is Google, so this is the record whose brand decides
    // the picture.
    LumoSettings::Instance().ProjectData_Google.Brand = Brands::Palisto;
    const engine::Texture2D* logo = LumoSettings::GetBrandLogo();
    // The last log entry explains a failed load. The check for an empty log matters because back()
    // on an empty list is undefined.
    ASSERT_NE(logo, nullptr) << (t.logs().Entries().empty() ? "" : t.logs().Entries().back().message);
    EXPECT_EQ(logo->width(), 1);
    // No picture was written for Vornic, so the result is null, and the Palisto picture found
    // before must not be returned again.
    LumoSettings::Instance().ProjectData_Google.Brand = Brands::Vornic;
    EXPECT_EQ(LumoSettings::GetBrandLogo(), nullptr);
}
