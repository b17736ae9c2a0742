/*
 * Checks the main menu by pressing its buttons, or calling its methods, in a MenuWorld and then
 * reading what came of it. Effects are observed at the edges: scene changes, recorded ad calls,
 * opened addresses, native service calls, alerts, log lines and the save file. Settings that
 * decide which buttons appear are changed after the world is made and before the menu is loaded,
 * because the menu applies them on arrival. Settings, game manager, save record and coin store are
 * reached through shared instances, so the tests work on the same objects as the menu.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/data/Json.h"
#include "engine/data/SceneManager.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/menus/Lumo_MainMenu.h"
#include "game/menus/Lumo_StoreManager.h"
#include "platform/native/NativeServices.h"
#include "tests/game/menus/MenusFixture.h"
#include "tests/game/support/RecordingAdController.h"

using menustest::Contains;
using menustest::MenuWorld;

namespace {

// Ends in a slash so that a button's path below the canvas can be appended as it is, both for
// presses and for lookups.
constexpr const char* kButtons = "MainMenuCanvas/";

// For calling the menu's methods where the button is hidden or is not the point of the test. It
// needs a loaded main menu, since the callers do not check for null.
Lumo_MainMenu* Menu() {
    return engine::FindObjectOfType<Lumo_MainMenu>();
}

// Find sees active objects alone, so a hidden button and one that does not exist both give false.
// A misspelt path therefore also passes as hidden.
bool Shown(const char* path) {
    return engine::GameObject::Find(std::string(kButtons) + path) != nullptr;
}

// A ready mediation controller that records what the facade asked of it.
gametest::RecordingAdController* ReadyAds() {
    GameManager::Instance(); // the session's own services first; the recorder is published last
    auto* ads = engine::GameObject::Create("Ads")->AddComponent<gametest::RecordingAdController>();
    // The recorder has to survive the scene loads that follow, or the calls made on arriving at
    // the menu would have nowhere to go.
    engine::Object::DontDestroyOnLoad(ads);
    ads->initialised = true;
    return ads;
}

// Sets the stage through its serialised field, as the number of the enum value. The overwrite
// touches just the field named in the JSON and leaves the other settings as they were.
void SetStage(Stage stage) {
    engine::Json::FromJsonOverwrite(std::string(R"({"ProjectStage":)") +
                                        std::to_string(static_cast<int>(stage)) + "}",
                                    LumoSettings::Instance());
}

} // namespace

// Both arrivals happen in one world, since the difference between them lies in the FirstLaunch
// flag that the first arrival clears.
TEST(MainMenu, TheFirstArrivalOfTheRunIsAdFreeAndEveryLaterOneAsksForTheMenuAd) {
    MenuWorld w;
    gametest::RecordingAdController* ads = ReadyAds();
    const auto arrival = [&] {
        // Cleared before the load and not after it, so the second arrival's calls are still there
        // for the last check.
        ads->calls.clear();
        w.Load("MainMenu");
        std::vector<std::string> asked;
        for (const std::string& call : ads->calls) {
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a prefix test. Scene load events are reports rather than requests for an ad, so
            // they are left out of the comparison.
            if (call.rfind("SceneLoadEvent", 0) != 0) {
                asked.push_back(call);
            }
        }
        return asked;
    };
    EXPECT_EQ(arrival(), (std::vector<std::string>{"ShowCrosspromoVideo", "HideBanner"}));
    EXPECT_FALSE(GameManager::Instance().FirstLaunch);
    EXPECT_EQ(arrival(), (std::vector<std::string>{"ShowInterstitial", "ShowCrosspromoVideo", "HideBanner"}))
        << "a return to the menu shows the placement ad";
    EXPECT_TRUE(Contains(ads->calls, "SceneLoadEvent MainMenu"));
}

TEST(MainMenu, ThePrivacyButtonOpensTheConsentDialogue) {
    MenuWorld w;
    // Made before the load, so that the menu already finds it while setting itself up.
    gametest::RecordingAdController* ads = ReadyAds();
    w.Load("MainMenu");
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "PrivacyButton"));
    EXPECT_TRUE(Contains(ads->calls, "ShowConsentDialogue"));
}

TEST(MainMenu, OnlyTheFirstOfTwoQuickModePressesCounts) {
    struct Case {
        const char* first;
        const char* second;
        bool loadingScreen;
        GameMode mode;
        const char* fadeTarget;
        Scenes nextSceneToLoad;
    };
    // Without the loading screen the menu goes straight to its target and NextSceneToLoad stays at
    // SplashScreen. With it, the change is to LoadingScreen, and NextSceneToLoad holds the real
    // destination.
    const Case cases[] = {
        {"PlayButton", "SurvivalButton", false, GameMode::LevelMode, "LevelSelection", Scenes::SplashScreen},
        {"SurvivalButton", "PlayButton", false, GameMode::SurvivalMode, "GamePlay", Scenes::SplashScreen},
        {"SurvivalButton", "PlayButton", true, GameMode::SurvivalMode, "LoadingScreen", Scenes::GamePlay},
        {"PlayButton", "PlayButton", true, GameMode::LevelMode, "LoadingScreen", Scenes::LevelSelection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second + (c.loadingScreen ? " via loading" : ""));
        std::string scene = menustest::ShippedSceneText("MainMenu");
        if (c.loadingScreen) {
            const std::string off = "\"EnableLoadingScreen\": false";
            // The text must match the shipped scene to the character. If it is not there, find
            // returns npos and replace throws, so the case fails instead of quietly running
            // without a loading screen.
            scene.replace(scene.find(off), off.size(), "\"EnableLoadingScreen\": true");
        }
        MenuWorld w({{"MainMenu", scene}});
        std::vector<std::string> loads;
        w.Load("MainMenu");
        // Added after the menu has loaded, so its own arrival is not counted among the changes.
        engine::SceneManager::activeSceneChanged().Add(
            [&loads](engine::Scene, engine::Scene to) { loads.push_back(to.name()); });
        ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + c.first));
        // The result is not checked: whether the press is refused or ignored, what counts is that
        // the scene and the mode stay those of the first.
        MenuWorld::Press(std::string(kButtons) + c.second);
        ASSERT_TRUE(w.RunToScene(c.fadeTarget));
        // Gives a second scene change time to happen, so that the comparison of the whole list
        // would catch it.
        w.t().RunFor(1.0);
        EXPECT_EQ(loads, std::vector<std::string>{c.fadeTarget}) << "one scene change";
        EXPECT_EQ(GameManager::Instance().CurrentGameMode, c.mode);
        EXPECT_EQ(GameManager::Instance().SessionStartScene, Scenes::MainMenu);
        EXPECT_EQ(GameManager::Instance().NextSceneToLoad, c.nextSceneToLoad);
    }
}

TEST(MainMenu, ButtonsTheSettingsRuleOutAreHidden) {
    struct Case {
        const char* name;
        std::function<void(LumoSettings&)> configure;
        // Filled by position in the rows below, so a new flag needs a value at the same place in
        // each of them.
        bool store, rate, more, reset, facebook, youtube, instagram;
    };
    // The first row changes nothing and so depends on the default settings; the others start from
    // the same defaults and differ in what their name says.
    const Case cases[] = {
        {"Google, testing, store on", [](LumoSettings&) {}, true, true, true, true, true, true, true},
        {"UDP", [](LumoSettings& s) { s.Platform = Platforms::UDP; }, false, false, false, true, true, true,
         true},
        {"production", [](LumoSettings&) { SetStage(Stage::PRODUCTION); }, true, true, true, false, true,
         true, true},
        {"store off", [](LumoSettings& s) { s.EnableGameStore = false; }, false, true, true, true, true, true,
         true},
        {"social pages missing",
         [](LumoSettings& s) {
             // Both the "Not Fetched" marker and an empty address count as no page; this row uses
             // one of each.
             s.SocialMedia_Facebook = "Not Fetched";
             s.SocialMedia_Youtube = "";
         },
         true, true, true, true, false, false, true},
        {"Amazon without rating or more-games page",
         [](LumoSettings& s) {
             // With the platform changed, the Amazon addresses are the ones that decide, so the
             // Google pages still being set does not bring the buttons back.
             s.Platform = Platforms::Amazon;
             s.RateUs_Amazon = "";
             s.MoreGames_Amazon = "";
         },
         true, false, false, true, true, true, true},
        {"Google without a more-games page", [](LumoSettings& s) { s.MoreGames_Google = "Not Fetched"; },
         true, true, false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuWorld w;
        // Has to come before the load, because the menu hides its buttons as it arrives.
        c.configure(LumoSettings::Instance());
        w.Load("MainMenu");
        EXPECT_EQ(Shown("StoreButton"), c.store);
        EXPECT_EQ(Shown("RateUsButton"), c.rate);
        EXPECT_EQ(Shown("MoreGamesButton"), c.more);
        EXPECT_EQ(Shown("ResetButton"), c.reset);
        EXPECT_EQ(Shown("SocialButtons/FacebookButton"), c.facebook);
        EXPECT_EQ(Shown("SocialButtons/YoutubeButton"), c.youtube);
        EXPECT_EQ(Shown("SocialButtons/InstagramButton"), c.instagram);
        EXPECT_FALSE(Shown("SettingsPanel")) << "the settings panel starts hidden";
    }
}

TEST(MainMenu, LinksOpenTheirAddressesAndADeadLinkOpensNothing) {
    MenuWorld w;
    w.Load("MainMenu");
    // A reference to the live settings, not a copy: the addresses must be compared before one of
    // them is emptied below.
    const LumoSettings& s = LumoSettings::Instance();
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "SocialButtons/FacebookButton"));
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "SocialButtons/InstagramButton"));
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "SocialButtons/YoutubeButton"));
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "MoreGamesButton"));
    // The expected order is that of the presses above, with Instagram before Youtube. The
    // more-games page is Google's because the platform is left at its default.
    EXPECT_EQ(MenuWorld::OpenedAddresses(),
              (std::vector<std::string>{s.SocialMedia_Facebook, s.SocialMedia_Instagram,
                                        s.SocialMedia_Youtube, s.MoreGames_Google}));
    EXPECT_EQ(engine::Application::OpenedUrls().size(), 4u) << "each reached the engine";

    // A button the menu hid may still be pressed by a script or bound elsewhere: it opens nothing.
    LumoSettings::Instance().SocialMedia_Youtube = "";
    Menu()->Youtube();
    EXPECT_EQ(MenuWorld::OpenedAddresses().size(), 4u);
}

TEST(MainMenu, RatingAsksForTheReviewPromptOrOpensTheStorePageByPlatform) {
    struct Case {
        Platforms platform;
        int reviewRequests;
        std::vector<std::string> opened;
    };
    // Google and Apple ask for the native review prompt, Amazon opens its store page, and UDP does
    // neither.
    const Case cases[] = {
        {Platforms::Google, 1, {}},
        {Platforms::Apple, 1, {}},
        {Platforms::Amazon, 0, {"https://www.amazon.com/gp/mas/dl/android?p=com.palisto.parceltruckrun"}},
        {Platforms::UDP, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::EnumToString(c.platform));
        MenuWorld w;
        LumoSettings::Instance().Platform = c.platform;
        w.Load("MainMenu");
        // Called directly because the rating button is hidden on UDP and could not be pressed
        // there.
        Menu()->RateGame();
        EXPECT_EQ(platform::NativeServices::Get().CountCalls("StoreReview", "RequestReview"),
                  c.reviewRequests);
        // Compared for every platform, so a prompt that opened a page as well would fail too.
        EXPECT_EQ(MenuWorld::OpenedAddresses(), c.opened);
    }
}

TEST(MainMenu, ASharedGameIsThankedAndACancelledOrUnknownShareIsNot) {
    struct Case {
        platform::ShareResult answer;
        bool thanked;
    };
    for (const Case c :
         {Case{platform::ShareResult::Done, true}, Case{platform::ShareResult::Cancelled, false},
          Case{platform::ShareResult::Unknown, false}}) {
        SCOPED_TRACE(engine::EnumToString(c.answer));
        MenuWorld w;
        // Set before the press, as it decides how the share sheet will answer.
        platform::NativeServices::Get().Policy().ShareAnswer = c.answer;
        w.Load("MainMenu");
        ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "ShareButton"));
        // The answer is not expected at once: a few frames let it arrive and the alert follow.
        w.t().Step(3);
        // The shared text is the same whatever the answer, and ends with the rating page of the
        // default platform.
        EXPECT_EQ(MenuWorld::Calls("Share", "Show"),
                  std::vector<std::string>{engine::Application::productName() +
                                           "\n Get this game now , It is awesome ! | " +
                                           LumoSettings::Instance().RateUs_Google});
        const std::vector<std::string> thanks{
            "Share Successfull: Thank you for sharing our game. [Ok (cancel)]"};
        EXPECT_EQ(MenuWorld::Alerts(), c.thanked ? thanks : std::vector<std::string>{});
    }
}

TEST(MainMenu, ResetLeavesTheDefaultRecordInTheSaveFile) {
    MenuWorld w;
    w.Load("MainMenu");
    SaveData& save = *SaveData::Instance.Get();
    save.Level = 6;
    save.Coins = 900;
    save.PlayersData = {PlayerData(true), PlayerData(true), PlayerData(false)};
    save.MusicVolume = -20.0f;
    // Puts the changed record on disk first. Otherwise defaults in the file would not show that
    // the reset had written them.
    Lumo_SaveSystem::SaveProgress();

    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "ResetButton"));
    const auto text = engine::ReadFile(w.t().dataFolder() / "SavedGame.json");
    ASSERT_TRUE(text);
    // Parsed into a record of its own, so these checks see the file and not the live save.
    const SaveData onDisk = engine::Json::FromJson<SaveData>(*text);
    EXPECT_EQ(onDisk.Level, 1);
    EXPECT_EQ(onDisk.Coins, 0);
    EXPECT_TRUE(onDisk.PlayersData.empty());
    EXPECT_EQ(onDisk.MusicVolume, 1.0f);
    // Just the length is checked, which shows that the fresh record was stored together with a
    // hash.
    EXPECT_EQ(onDisk.hashOfSaveData.size(), 64u);
    // Fetched again instead of using the reference from above, since the reset may have put
    // another record in its place.
    EXPECT_EQ(SaveData::Instance.Get()->Coins, 0) << "the live record is the fresh one";
    EXPECT_TRUE(Contains(w.LumoLines(), "Game save file successfully created at: " +
                                            (w.t().dataFolder() / "SavedGame.json").string()));
}

TEST(MainMenu, PanelsOpenAndCloseAndQuitEndsTheGame) {
    MenuWorld w;
    w.Load("MainMenu");
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "SettingsButton"));
    EXPECT_TRUE(Shown("SettingsPanel"));
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "SettingsPanel/Window/DiscardButton"));
    EXPECT_FALSE(Shown("SettingsPanel"));

    // The social buttons are visible at first, so the first press hides them and the second brings
    // them back.
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "FollowButton"));
    EXPECT_FALSE(Shown("SocialButtons")) << "the follow button toggles the social buttons";
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "FollowButton"));
    EXPECT_TRUE(Shown("SocialButtons"));

    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "ExitButton"));
    ASSERT_TRUE(Shown("ExitPanel"));
    EXPECT_FALSE(MenuWorld::Press(std::string(kButtons) + "PlayButton")) << "the exit panel covers the menu";
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "ExitPanel/Window/NoButton"));
    EXPECT_FALSE(Shown("ExitPanel"));
    // Checked between the two answers, so that a quit set off by "No" is not mistaken for the one
    // from "Yes".
    EXPECT_FALSE(engine::Application::IsQuitRequested());
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "ExitButton"));
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "ExitPanel/Window/YesButton"));
    EXPECT_TRUE(engine::Application::IsQuitRequested());
    // The request must also reach the native side, and just once over both visits to the panel.
    EXPECT_EQ(platform::NativeServices::Get().CountCalls("Application", "Quit"), 1);
}

TEST(MainMenu, TheStoreButtonOpensTheCoinStoreThatOutlivesTheMenu) {
    MenuWorld w;
    w.Load("MainMenu");
    // Kept for comparison after the scene changes below. The menu scene carries a store of its
    // own, so returning to the menu is what creates the second copy.
    Lumo_StoreManager* store = Lumo_StoreManager::Instance();
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->IsOpen());
    ASSERT_TRUE(MenuWorld::Press(std::string(kButtons) + "StoreButton"));
    EXPECT_TRUE(store->IsOpen());
    // The store has its own root object, so its path does not start with the menu canvas.
    ASSERT_TRUE(MenuWorld::Press("CoinStore/StorePanel/Window/CloseButton"));
    EXPECT_FALSE(store->IsOpen());

    w.Load("LevelSelection");
    w.Load("MainMenu");
    EXPECT_EQ(Lumo_StoreManager::Instance(), store)
        << "the same store; the menu's second copy removed itself";
    // The instance being unchanged would not show that the copy is gone, so the stores in the
    // world are counted as well.
    EXPECT_EQ(engine::FindObjectsOfType<Lumo_StoreManager>().size(), 1u);
}
