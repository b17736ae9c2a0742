// Pause, settings, the brief, and the three ways out of a level.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/LumoSettings.h"
#include "platform/native/NativeServices.h"
#include "tests/game/gameplay/GameplayFixture.h"
#include "tests/game/support/RecordingAdController.h"

using gameplaytest::ControllerFields;
using gameplaytest::Gameplay;
using gameplaytest::PlainLevel;
using gameplaytest::Request;
using gameplaytest::Session;
using gameplaytest::Shown;

namespace {

// Drives a loaded gameplay scene through button presses or direct controller calls, then reads
// what came out: the game state and level held by GameManager, the engine's time scale, the
// recorded requests and the active scene. The scene is edited as JSON first, because Play builds
// the world from it and later edits would not reach the running level. After that, time moves when
// a test steps or runs the world. Tests that loop over cases take a fresh shipped scene at the top
// of a pass and drop the world at its end.
GameState State() {
    return GameManager::Instance().CurrentGameState;
}

} // namespace

TEST_F(Gameplay, PauseShowsTheBannerAndResumeHidesIt) {
    ControllerFields(scene)["EnableBriefing"] = false;
    // A recording mediation controller, kept across the scene load: the facade's calls reach it.
    gametest::RecordingAdController* ads = nullptr;
    // The hook stores the controller's address in ads by reference, so ads has to stay in scope
    // until Play has run it. It is null before that, which is why the assertion after Play comes
    // ahead of any use.
    Session session;
    session.beforeScene = [&ads] {
        engine::GameObject* holder = engine::GameObject::Create("Ads");
        // Without this the holder would be destroyed by the gameplay scene's load, and ads would
        // point at a dead component.
        engine::Object::DontDestroyOnLoad(holder);
        ads = holder->AddComponent<gametest::RecordingAdController>();
        ads->initialised = true;
    };
    Play(session);
    ASSERT_NE(ads, nullptr);
    // Both records are emptied after loading, so the counts below cover the pause and resume
    // presses and nothing recorded while the level started.
    ads->calls.clear();
    requests.clear();
    ASSERT_TRUE(Press("HUD/PauseButton"));
    EXPECT_TRUE(Shown("GamePlayCanvas/PauseScreen"));
    EXPECT_TRUE(Shown("GamePlayCanvas/PauseScreen/BannerSlot"));
    EXPECT_EQ(State(), GameState::GamePaused);
    EXPECT_EQ(engine::Time::timeScale(), LumoSettings::GetPauseTimeScale());
    // Pausing asks for two things under different placements: an ad for the pause screen and a
    // banner filed under the main menu's placement. A count keyed on one placement for both would
    // miss one of them.
    EXPECT_EQ(Count(Request::ShowAds, static_cast<int>(PlacementNames::PauseScreen)), 1);
    EXPECT_EQ(Count(Request::ShowBanner, static_cast<int>(PlacementNames::MainMenu)), 1);
    t->Step();
    ASSERT_TRUE(Press("PauseScreen/Window/ResumeButton"));
    EXPECT_FALSE(Shown("GamePlayCanvas/PauseScreen"));
    EXPECT_EQ(State(), GameState::GameResumed);
    EXPECT_EQ(engine::Time::timeScale(), LumoSettings::GetDefaultTimeScale());
    EXPECT_EQ(Count(Request::HideBanner), 1);
    // The requests above show what the game asked for; these two show that it arrived at the
    // mediation controller. The list was cleared before the pause, so one of each covers the whole
    // pause and resume.
    EXPECT_EQ(std::count(ads->calls.begin(), ads->calls.end(), "ShowBanner"), 1);
    EXPECT_EQ(std::count(ads->calls.begin(), ads->calls.end(), "HideBanner"), 1);
}

TEST_F(Gameplay, SettingsFromThePauseScreenKeepTheGamePausedUntilResumed) {
    ControllerFields(scene)["EnableBriefing"] = false;
    Play();
    ASSERT_TRUE(Press("HUD/PauseButton"));
    t->Step();
    ASSERT_TRUE(Press("PauseScreen/Window/SettingsButton"));
    t->Step();
    ASSERT_TRUE(Shown("GamePlayCanvas/SettingsPanel"));
    // Saving and discarding must both lead back to a paused game. A pass closes the panel with one
    // button, checks the state and time scale, and opens the panel again for the next.
    for (const char* close : {"SaveButton", "DiscardButton"}) {
        SCOPED_TRACE(close);
        ASSERT_TRUE(Press(std::string("SettingsPanel/Window/") + close));
        t->Step();
        EXPECT_FALSE(Shown("GamePlayCanvas/SettingsPanel"));
        EXPECT_EQ(State(), GameState::GamePaused);
        EXPECT_EQ(engine::Time::timeScale(), LumoSettings::GetPauseTimeScale());
        // Reopening here gives the second pass a panel to close, and after the last pass leaves
        // one open for the check that follows the loop.
        ASSERT_TRUE(Press("PauseScreen/Window/SettingsButton"));
        t->Step();
    }
    // Opened without the pause screen (as another screen's button would), closing resumes.
    GC().Interface.PauseScreen->SetActive(false);
    ASSERT_TRUE(Press("SettingsPanel/Window/SaveButton"));
    EXPECT_EQ(State(), GameState::GameResumed);
    EXPECT_EQ(engine::Time::timeScale(), LumoSettings::GetDefaultTimeScale());
}

TEST_F(Gameplay, RetryNextAndBackLeaveByTheConfiguredRoad) {
    // One row is a start level, a controller call and a loading screen switch, followed by what
    // must result. The scene field names where the first fade ends, which is the loading screen
    // itself when that is enabled; nextToLoad is then the scene it should go on to.
    struct Case {
        const char* what;
        const char* method;
        bool loadingScreen;
        int level;
        const char* scene; // where the fade lands
        Scenes nextToLoad; // for the loading screen
        int levelAfter;
    };
    // For example, "next through the loading screen" starts on level 2: the current level becomes
    // 3, the fade lands on LoadingScreen and GamePlay is noted as the scene to follow. The row
    // after it starts on level 3 with no next level, so the number stays 3 and the player lands on
    // LevelSelection.
    const Case cases[] = {
        {"retry", "LoadCurrentLevel", false, 1, "GamePlay", Scenes::SplashScreen, 1},
        {"retry through the loading screen", "LoadCurrentLevel", true, 1, "LoadingScreen", Scenes::GamePlay,
         1},
        {"next", "LoadNextLevel", false, 1, "GamePlay", Scenes::SplashScreen, 2},
        {"next through the loading screen", "LoadNextLevel", true, 2, "LoadingScreen", Scenes::GamePlay, 3},
        {"next after the last level", "LoadNextLevel", false, 3, "LevelSelection", Scenes::SplashScreen, 3},
        {"back", "LoadPreviousLevel", true, 2, "LoadingScreen", Scenes::LevelSelection, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fields are edited in place, so a fresh copy keeps one row's switches from leaking
        // into the next.
        scene = gameplaytest::ShippedGamePlay();
        ControllerFields(scene)["EnableLoadingScreen"] = c.loadingScreen;
        ControllerFields(scene)["EnableBriefing"] = false;
        Play({Scenes::LevelSelection, c.level});
        Lumo_GameController& gc = GC();
        // Held as a std::string so that the comparisons below look at the text and not at pointer
        // values.
        const std::string method = c.method;
        // Two quick taps: only the first counts.
        for (int tap = 0; tap < 2; ++tap) {
            if (method == "LoadCurrentLevel") {
                gc.LoadCurrentLevel();
            } else if (method == "LoadNextLevel") {
                gc.LoadNextLevel();
            } else {
                gc.LoadPreviousLevel();
            }
        }
        // Checked before time moves: the call itself must set the level and the following scene,
        // not the end of the fade. A second tap that counted would show here as well, with level 1
        // going to 3 instead of 2.
        EXPECT_EQ(GameManager::Instance().CurrentLevel, c.levelAfter);
        EXPECT_EQ(GameManager::Instance().NextSceneToLoad, c.nextToLoad);
        t->RunFor(3.0); // the fade out, the load, the fade in
        EXPECT_EQ(ActiveScene(), c.scene);
        if (std::string(c.scene) == "GamePlay") {
            // GC() is asked again because the load replaced the scene; the gc reference taken
            // earlier belongs to the controller of the level just left. A flag still set here
            // would make the new level ignore its own exits.
            EXPECT_FALSE(GC().StartLoadNextScene) << "a new gameplay scene";
            EXPECT_EQ(GC().currentLevel, c.levelAfter);
        }
        // Holds for all three "next" rows, including the one that skips the loading screen and the
        // one that ends in level selection.
        if (method == "LoadNextLevel") {
            EXPECT_EQ(GameManager::Instance().SessionStartScene, Scenes::LoadingScreen);
        }
        t.reset();
    }
}

TEST_F(Gameplay, AfterNextLevelTheNewLevelPlaysItsOwnPrimaryPlayer) {
    ControllerFields(scene)["EnableBriefing"] = false;
    ControllerFields(scene)["EnableLoadingScreen"] = false;
    // The arguments are the scene the session comes from, the level and the chosen player. Coming
    // from player selection makes player 3 count over level 1's own primary player.
    Play({Scenes::PlayerSelection, 1, 3});
    EXPECT_EQ(GC().currentPlayer, 3);
    Complete(2);
    GC().LoadNextLevel();
    t->RunFor(3.0);
    ASSERT_EQ(ActiveScene(), "GamePlay");
    EXPECT_EQ(GC().currentLevel, 2);
    EXPECT_EQ(GC().currentPlayer, 2) << "level 2's primary player, not the one chosen for level 1";
}

TEST_F(Gameplay, LeavingStopsTheEndSequenceAndTheCountdown) {
    // Each way out is taken a moment before the old level would act again, so that the action
    // would fall inside the fade if the controller's routines were still running.
    for (bool win : {true, false}) {
        SCOPED_TRACE(win ? "just before the result panel" : "just before the last tick");
        scene = gameplaytest::ShippedGamePlay();
        ControllerFields(scene)["EnableBriefing"] = false;
        requests.clear();
        Play();
        Lumo_GameController& gc = GC();
        if (win) {
            Complete(2);
            // Stops 0.15 seconds short of the win delay, so the result panel would come due during
            // the fade that starts next.
            t->RunFor(gc.GameWinDelay - 0.15);
        } else {
            const int before = gc.LevelTime;
            // Waiting for the clock to change lines the test up with a tick. With the time then
            // set to 1 and 0.85 seconds run, the tick that would end the level is about 0.15
            // seconds away.
            ASSERT_TRUE(t->RunUntil([&] { return gc.LevelTime != before; }));
            gc.LevelTime = 1;
            t->RunFor(0.85);
        }
        gc.LoadPreviousLevel();
        t->RunFor(6.0); // well past the old level's delays
        EXPECT_EQ(ActiveScene(), "LoadingScreen");
        // Counts cannot be negative, so a zero sum means that none of the three requests was made.
        EXPECT_EQ(Count(Request::LevelCompleted) + Count(Request::LevelFailed) + Count(Request::ShowAds), 0);
        EXPECT_EQ(platform::NativeServices::Get().CountCalls("StoreReview", "RequestReview"), 0);
        EXPECT_NE(State(), GameState::GameLoose) << "no time-out on the way out";
        t.reset();
    }
}

TEST_F(Gameplay, BrokenSceneDataIsReportedAndPlaySurvives) {
    // A row can go wrong in two ways: edit damages the controller's fields, or the session asks
    // for a level or player that intact data does not have.
    struct Case {
        const char* what;
        std::function<void(engine::JsonValue&)> edit;
        Session session;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"no levels", [](engine::JsonValue& f) { f["Levels"] = engine::JsonValue::array(); }, Session(),
         "You have not defined any levels in the editor!"},
        {"a start level of 0", [](engine::JsonValue& f) { f["StartLevel"] = 0; }, Session(Scenes::GamePlay),
         "Level->0 does not exist in this scene"},
        {"a level past the scene's last", [](engine::JsonValue&) {}, Session(Scenes::LevelSelection, 7),
         "Level->7 does not exist in this scene"},
        {"a player below 1", [](engine::JsonValue&) {}, Session(Scenes::PlayerSelection, 1, 0),
         "Player->0 has not been assigned in the inspector !"},
        {"no primary spawn point",
         [](engine::JsonValue& f) { f["Levels"][0]["PrimaryPlayer"].erase("SpawnPoint"); }, Session(),
         "The primary spawn point of Level->1 is not set"},
        {"no players", [](engine::JsonValue& f) { f["Players"] = engine::JsonValue::array(); }, Session(),
         "No Players have been assigned in the inspector !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene = gameplaytest::ShippedGamePlay();
        ControllerFields(scene)["EnableBriefing"] = false;
        c.edit(ControllerFields(scene));
        Play(c.session);
        // Errors and warnings are added together, so the severity is left open, but the message
        // has to appear exactly once.
        EXPECT_EQ(t->logs().Count(engine::LogLevel::Error, c.diagnostic) +
                      t->logs().Count(engine::LogLevel::Warning, c.diagnostic),
                  1);
        // The level still plays to its end where it has one.
        Complete(2);
        // Winning and losing are both reported in every row, so the calls must also be survived by
        // a controller without levels. That row has no level to end, hence the guard below.
        GameManager::Instance().GameLoose(1);
        t->RunFor(5.0);
        if (!GC().Levels.empty()) {
            EXPECT_TRUE(GC().LevelEnded());
        }
        t.reset();
    }
}
