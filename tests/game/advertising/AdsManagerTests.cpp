/*
 * Checks the rules by which AdsManager decides whether an ad is shown and who is asked for it. The
 * Facade fixture sets up a placement table, a new save and a world; a recording controller, added
 * by the tests that need one, notes the operations that reach it. A test calls AdsManager, then
 * compares the recorded operations, the log lines and the counter for mixed placements. Reading
 * the operations empties their list, but log lines stay until they are cleared, so tests with
 * several parts clear the log in between.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "game/advertising/AdsManager.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/Quenta.h"
#include "game/foundation/IAdFacade.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SaveData.h"
#include "game/foundation/SharedUtils.h"
#include "tests/game/support/GameTestSupport.h"
#include "tests/game/support/RecordingAdController.h"

using engine::LogLevel;
using Strings = std::vector<std::string>;

namespace {

// The order of a house turn when no house ad is ready: video, still picture, then the network as
// the last resort.
const Strings kHouseThenNetwork = {"ShowCrosspromoInterstitialVideo", "ShowCrosspromoInterstitial",
                                   "ShowInterstitial"};
const Strings kNetwork = {"ShowInterstitial"};

class Facade : public ::testing::Test {
protected:
    // The world t is a member, so it already exists when this body changes the settings.
    Facade() {
        SharedUtils::EnableLogs = true;
        LumoSettings& s = LumoSettings::Instance();
        s.EnableAdvertisements = true;
        s.EnableCrossPromo = true;
        // PauseScreen has no row, which makes it the undefined placement of the tests. LevelFailed
        // has two rows that disagree, to show which one counts.
        LumoSettings::OverridePlacements({
            AdPlacements(true, PlacementNames::MainMenu, PlacementTypes::Network),
            AdPlacements(true, PlacementNames::LevelSelection, PlacementTypes::CrossPromo),
            AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both),
            AdPlacements(false, PlacementNames::LevelFailed, PlacementTypes::Network),
            AdPlacements(true, PlacementNames::LevelFailed, PlacementTypes::Network),
        });
        // A new record for each test puts the mixed counter back to 0.
        SaveData::Instance = std::make_unique<SaveData>();
    }

    // A recording mediation controller, initialised or not.
    gametest::RecordingAdController* AddController(bool initialised) {
        ads = engine::GameObject::Create("Ads")->AddComponent<gametest::RecordingAdController>();
        ads->initialised = initialised;
        return ads;
    }

    // The controller operations the facade reached since the last call, in order.
    Strings ControllerCalls() {
        // Tests without a controller may call this too and get an empty list.
        if (ads == nullptr) {
            return {};
        }
        Strings calls = std::move(ads->calls);
        // A moved-from vector has an unspecified content, so it is cleared before the controller
        // records into it again.
        ads->calls.clear();
        return calls;
    }
    Strings Lumo() { return gametest::LumoLines(t.logs()); }
    // Reads the counter from the save file, not from memory. If nothing was saved yet, parsing the
    // empty text throws and the test fails.
    int StoredCounter() const {
        std::ifstream in(t.dataFolder() / "SavedGame.json");
        std::stringstream s;
        s << in.rdbuf();
        return nlohmann::json::parse(s.str())["TesselAdsConditionalCounter"];
    }
    // Returns a reference, so that a test can also set the counter, as StoredCounters does.
    int& Counter() const { return SaveData::Instance.Get()->TesselAdsConditionalCounter; }

    engine::testkit::TestWorld t;
    gametest::RecordingAdController* ads = nullptr;
};

} // namespace

TEST_F(Facade, AnUndefinedPlacementIsTheOnlyFalse) {
    AddController(true);
    EXPECT_FALSE(AdsManager::ShowAds(PlacementNames::PauseScreen));
    EXPECT_EQ(Lumo(), Strings{"Placement not defined for PauseScreen in LumoSettings !"});

    LumoSettings::OverridePlacements({});
    EXPECT_FALSE(AdsManager::ShowAds(PlacementNames::MainMenu));
    // Nothing has emptied the list before, so this covers both calls above.
    EXPECT_TRUE(ControllerCalls().empty());
}

TEST_F(Facade, SwitchedOffAdsAreTrueAndShowNothing) {
    AddController(true);
    // The first of two rows with the same name counts: LevelFailed is off.
    EXPECT_TRUE(AdsManager::ShowAds(PlacementNames::LevelFailed));
    EXPECT_EQ(Lumo(), Strings{"Ads are turned off for this Placement !"});

    t.logs().Clear();
    // MainMenu is switched on in the table, so the refusal can come only from the project's
    // switch.
    LumoSettings::Instance().EnableAdvertisements = false;
    EXPECT_TRUE(AdsManager::ShowAds(PlacementNames::MainMenu));
    EXPECT_EQ(Lumo(), Strings{"Ads are turned off for this Project !"});
    EXPECT_TRUE(ControllerCalls().empty());
}

TEST_F(Facade, EachPlacementTypeTakesItsRoad) {
    AddController(true);
    EXPECT_TRUE(AdsManager::ShowAds(PlacementNames::MainMenu));
    // Reading the calls also empties them, so the next part starts from nothing.
    EXPECT_EQ(ControllerCalls(), kNetwork);
    EXPECT_EQ(Lumo(), Strings{"Show Advertisement Called ----------> Placement Name : MainMenu"});

    t.logs().Clear();
    // No house interstitial is ready (video tried first), so the network one is asked for.
    EXPECT_TRUE(AdsManager::ShowAds(PlacementNames::LevelSelection));
    EXPECT_EQ(ControllerCalls(), kHouseThenNetwork);
    EXPECT_EQ(Lumo(), Strings{"Show Advertisement Called ----------> Placement Name : LevelSelection"});
    EXPECT_EQ(Counter(), 0) << "only mixed placements count";
}

TEST_F(Facade, WithCrossPromotionOffHouseOnlyPlacementsShowNothingAndMixedOnesGoToTheNetwork) {
    AddController(true);
    LumoSettings::Instance().EnableCrossPromo = false;
    EXPECT_TRUE(AdsManager::ShowAds(PlacementNames::LevelSelection));
    EXPECT_TRUE(ControllerCalls().empty());
    EXPECT_TRUE(Lumo().empty());

    // With the counter at 0 this would be a house turn (see StoredCounters), so the direct way to
    // the network comes from the switch.
    EXPECT_TRUE(AdsManager::ShowAds(PlacementNames::LevelComplete));
    EXPECT_EQ(ControllerCalls(), kNetwork);
    EXPECT_EQ(Counter(), 0) << "the counter is untouched";
}

TEST_F(Facade, TheMixedPlacementCountsFromANewSave) {
    AddController(true);
    struct Step {
        bool house;
        int counterAfter;
    };
    // house, network x4, house, network; then the counter cycles 1..6.
    const Step steps[] = {{true, 1}, {false, 2}, {false, 3}, {false, 4}, {false, 5}, {true, 6}, {false, 1}};
    int call = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(call++);
        t.logs().Clear();
        EXPECT_TRUE(AdsManager::ShowAds(PlacementNames::LevelComplete));
        // A house turn ends with the network request too, as no house ad is ready; the two house
        // requests before it tell the turns apart.
        EXPECT_EQ(ControllerCalls(), step.house ? kHouseThenNetwork : kNetwork);
        EXPECT_EQ(Counter(), step.counterAfter);
        EXPECT_EQ(StoredCounter(), step.counterAfter) << "saved after each change";
    }
}

TEST_F(Facade, StoredCounters) {
    AddController(true);
    struct Case {
        int stored;
        bool house;
        int after;
    };
    // The rows fit this rule: a stored value divisible by 5 gives a house turn, and the next value
    // is 1 if the stored one is above 5, otherwise one more. So 5 is a house turn and becomes 6, 6
    // goes to the network and becomes 1, and 10 is a house turn but still becomes 1. Negative
    // values follow the same rule: -5 is a house turn, -3 is not, and both go up by one.
    const Case cases[] = {{7, false, 1}, {6, false, 1},  {5, true, 6},
                          {10, true, 1}, {-5, true, -4}, {-3, false, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        t.logs().Clear();
        Counter() = c.stored;
        AdsManager::ShowAds(PlacementNames::LevelComplete);
        EXPECT_EQ(ControllerCalls(), c.house ? kHouseThenNetwork : kNetwork);
        EXPECT_EQ(Counter(), c.after);
    }
}

TEST_F(Facade, WithoutAControllerEveryGuardedCallIsRefused) {
    for (PlacementNames p :
         {PlacementNames::MainMenu, PlacementNames::LevelSelection, PlacementNames::LevelComplete}) {
        SCOPED_TRACE(engine::EnumToString(p));
        t.logs().Clear();
        EXPECT_TRUE(AdsManager::ShowAds(p));
        EXPECT_EQ(Lumo(), Strings{"Quenta Instance Not Available !"});
    }
    EXPECT_EQ(Counter(), 0) << "a refused mixed placement does not count";
    // The refusal comes before both the counting and the saving, so no file appears.
    EXPECT_FALSE(std::filesystem::exists(t.dataFolder() / "SavedGame.json"));
}

TEST_F(Facade, ANotInitialisedControllerIsAskedToInitialiseOnEveryRefusal) {
    AddController(false);
    AdsManager::ShowAds(PlacementNames::MainMenu);
    AdsManager::ShowAds(PlacementNames::LevelComplete);
    AdsManager::HideBanner();
    EXPECT_EQ(Lumo(), Strings(3, "Quenta Instance Not Initialized !"));
    // The recorder is still not initialised after being asked, so the next call is refused and
    // asks again.
    EXPECT_EQ(ControllerCalls(), Strings(3, "Initialize"));
    EXPECT_EQ(Counter(), 0);
}

TEST_F(Facade, AReadyHouseInterstitialIsShownInsteadOfTheNetworkOneAndHidesTheBanner) {
    struct Case {
        bool videoReady;
        bool stillReady;
        Strings calls;
        std::string message;
    };
    // In the first row both house ads are ready and the video wins, so the still picture is not
    // even asked for. In the second row the video is tried in vain first. Neither row reaches
    // ShowInterstitial.
    const Case cases[] = {
        {true,
         true,
         {"ShowCrosspromoInterstitialVideo", "HideBanner"},
         "Show CrossPromo Interstitial Video Called ----------> Placement Name : LevelSelection"},
        {false,
         true,
         {"ShowCrosspromoInterstitialVideo", "ShowCrosspromoInterstitial", "HideBanner"},
         "Show CrossPromo Interstitial Called ----------> Placement Name : LevelSelection"},
    };
    gametest::RecordingAdController* controller = AddController(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        t.logs().Clear();
        controller->houseVideoReady = c.videoReady;
        controller->houseStillReady = c.stillReady;
        EXPECT_TRUE(AdsManager::ShowAds(PlacementNames::LevelSelection));
        EXPECT_EQ(ControllerCalls(), c.calls);
        // The banner line comes before the message of the ad, although the controller was asked
        // for the ad first: the banner is hidden once the ad is known to be shown, and the message
        // follows.
        EXPECT_EQ(Lumo(), (Strings{"Hide Banner Called ---------->", c.message}));
    }
}

TEST_F(Facade, InsideTheAdTimerWindowAHouseOnlyPlacementLogsThreeRefusals) {
    // The real controller: its ad-timer gate answers all three requests.
    QuSettings::Instance().EnableTimer = true;
    Quenta* quenta = engine::GameObject::Create("Quenta")->AddComponent<Quenta>();
    // Set by hand, so that the facade lets the calls through without an initialisation.
    quenta->IsInitialized = true;
    AdsManager::ShowAds(PlacementNames::LevelSelection);
    // The lines stand for video, still picture and network in that order: a house request refused
    // by the timer counts as not shown, so the next one is tried.
    EXPECT_EQ(gametest::QuLines(t.logs()), (Strings{"Cannot show crosspromo interstitial before 30 seconds !",
                                                    "Cannot show crosspromo interstitial before 30 seconds !",
                                                    "Cannot show interstitial before 30 seconds !"}));
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 0) << "nothing reached the layers behind the controller";
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0);
}

TEST_F(Facade, BannersAndCrossPromotionExtras) {
    // No controller has been added yet, so the calls up to the next AddController test the guards.
    AdsManager::ShowCrosspromoNativeAd();
    EXPECT_EQ(Lumo(), Strings{"Quenta Instance Not Available !"});
    t.logs().Clear();
    LumoSettings::Instance().EnableCrossPromo = false;
    AdsManager::ShowCrosspromoNativeAd();
    EXPECT_TRUE(Lumo().empty()) << "cross-promotion is tested before readiness";
    // Cross-promotion is still off here, yet the missing controller is what gets reported.
    AdsManager::ShowCrosspromoVideo();
    EXPECT_EQ(Lumo(), Strings{"Quenta Instance Not Available !"}) << "readiness is tested first here";

    t.logs().Clear();
    LumoSettings::Instance().EnableCrossPromo = true;
    AddController(true);
    // PauseScreen has no row in the table, yet its banner is forwarded, unlike ShowAds for the
    // same name.
    AdsManager::ShowBanner(PlacementNames::PauseScreen);
    AdsManager::HideBanner();
    AdsManager::ShowCrosspromoVideo();
    AdsManager::ShowCrosspromoNativeAd();
    AdsManager::HideCrosspromoNativeAd();
    EXPECT_EQ(Lumo(), (Strings{"Show Banner Called ----------> Placement Name : PauseScreen",
                               "Hide Banner Called ---------->", "Show Crosspromo Video Called ---------->",
                               "Show Crosspromo NativeAd Called ---------->"}));
    // The native ad tries the video first and then the still one, hence two entries for one call.
    // HideCrosspromoNativeAd leaves no entry here and no log line above.
    EXPECT_EQ(ControllerCalls(), (Strings{"ShowBanner", "HideBanner", "ShowCrosspromoVideo",
                                          "ShowCrosspromoNativeVideoAd", "ShowCrosspromoNativeAd"}));
    ads->nativeVideoReady = true;
    AdsManager::ShowCrosspromoNativeAd();
    EXPECT_EQ(ControllerCalls(), Strings{"ShowCrosspromoNativeVideoAd"}) << "the video one was shown";
}

TEST_F(Facade, AnalyticsForwardsAreGuarded) {
    AdsManager::SceneLoadEvent("MainMenu");
    AdsManager::LevelStartEvent(3);
    // One line for each of the two refused events; they are not kept for later, as the calls
    // recorded below show.
    EXPECT_EQ(Lumo(), Strings(2, "Quenta Instance Not Available !"));
    t.logs().Clear();
    AddController(true);
    AdsManager::SceneLoadEvent("MainMenu");
    AdsManager::LevelStartEvent(2);
    AdsManager::LevelCompletedEvent(3);
    AdsManager::LevelFailedEvent(4);
    EXPECT_TRUE(Lumo().empty());
    // The numbers arrive unchanged, but LevelCompletedEvent reaches the controller as
    // LevelWinEvent.
    EXPECT_EQ(ControllerCalls(), (Strings{"SceneLoadEvent MainMenu", "LevelStartEvent 2", "LevelWinEvent 3",
                                          "LevelFailedEvent 4"}));
}

TEST_F(Facade, LayersBelowAdvertisingReachTheFacadeThroughItsInterface) {
    // The interface pointer is there before a controller exists; the controller is added below and
    // the same pointer reaches it.
    IAdFacade* facade = IAdFacade::Instance();
    ASSERT_NE(facade, nullptr) << "linking the advertising layer registers the facade";
    AddController(true);
    EXPECT_TRUE(facade->ShowAds(PlacementNames::MainMenu));
    EXPECT_FALSE(facade->ShowAds(PlacementNames::PauseScreen)) << "undefined, as through AdsManager";
    facade->ShowBanner(PlacementNames::PauseScreen);
    facade->HideBanner();
    facade->ShowCrosspromoNativeAd();
    facade->HideCrosspromoNativeAd();
    // The undefined PauseScreen placement and the hiding of the native ad add nothing to this
    // list.
    EXPECT_EQ(ControllerCalls(), (Strings{"ShowInterstitial", "ShowBanner", "HideBanner",
                                          "ShowCrosspromoNativeVideoAd", "ShowCrosspromoNativeAd"}));
}
