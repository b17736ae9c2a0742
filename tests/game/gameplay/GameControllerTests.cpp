// Level set-up, objectives and the countdown of the gameplay scene.
#include <string>

#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/LumoSettings.h"
#include "game/sceneflow/Lumo_SFXController.h"
#include "tests/game/gameplay/GameplayFixture.h"

using engine::LogLevel;
using gameplaytest::Gameplay;
using gameplaytest::PlainLevel;
using gameplaytest::Request;
using gameplaytest::Session;

namespace {

bool Active(const char* path) {
    return gameplaytest::Shown(path);
}

float ControlsAlpha(Lumo_GameController& gc, int player) {
    return gc.Players[static_cast<std::size_t>(player - 1)].PlayerControls->alpha;
}

} // namespace

TEST_F(Gameplay, TheChosenLevelAndPlayerArePlacedAndEveryOtherLevelIsDestroyed) {
    struct Case {
        Scenes from;
        int level;
        int chosenPlayer;
        int expectedPlayer;
        const char* kept;
    };
    // From player selection the chosen player plays whatever the level's primary index; from
    // anywhere else the level's primary player does (level 2's primary index is 1: the truck).
    for (const Case& c : {Case{Scenes::PlayerSelection, 1, 2, 2, "First Round"},
                          Case{Scenes::LevelSelection, 2, 1, 2, "Rush Hour"},
                          Case{Scenes::LoadingScreen, 1, 2, 1, "First Round"},
                          Case{Scenes::MainMenu, 3, 2, 1, "Driving School"}}) {
        SCOPED_TRACE(c.kept);
        requests.clear();
        Play({c.from, c.level, c.chosenPlayer});
        Lumo_GameController& gc = GC();
        EXPECT_EQ(gc.currentLevel, c.level);
        EXPECT_EQ(gc.currentPlayer, c.expectedPlayer);
        EXPECT_EQ(GameManager::Instance().CurrentLevel, c.level);
        for (const char* level : {"First Round", "Rush Hour", "Driving School", "Survival"}) {
            EXPECT_EQ(engine::GameObject::Find(level) != nullptr, std::string(level) == c.kept) << level;
        }
        EXPECT_EQ(engine::GameObject::Find(std::string(c.kept) + "/SpawnHolder"), nullptr)
            << "the primary spawn's holder is destroyed";
        engine::GameObject* player =
            gc.Players[static_cast<std::size_t>(c.expectedPlayer - 1)].PlayerObject.Get();
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(player->activeSelf());
        EXPECT_EQ(gc.MainPlayer.Get(), player);
        EXPECT_FLOAT_EQ(player->transform().position().z, -2.0f) << "placed at the level's primary spawn";
        for (int i = 1; i <= 4; ++i) {
            EXPECT_FLOAT_EQ(ControlsAlpha(gc, i), i == c.expectedPlayer ? 1.0f : 0.0f) << "controls of " << i;
            EXPECT_EQ(gc.Players[static_cast<std::size_t>(i - 1)].PlayerControls->interactable,
                      i == c.expectedPlayer);
        }
        EXPECT_TRUE(Errors().empty()) << Errors().front();
        t.reset();
    }
}

TEST_F(Gameplay, ARunBegunInTheSceneTakesItsModeOnlyAfterThePlayersArePlaced) {
    gameplaytest::ControllerFields(scene)["ModeType"] = "SurvivalMode";
    gameplaytest::ControllerFields(scene)["StartLevel"] = 2;
    gameplaytest::ControllerFields(scene)["DebugStartPlayer"] = true;
    gameplaytest::ControllerFields(scene)["StartPlayer"] = 4;
    Play({Scenes::GamePlay, 1, 1, GameMode::LevelMode});
    Lumo_GameController& gc = GC();
    EXPECT_EQ(GameManager::Instance().CurrentGameMode, GameMode::SurvivalMode);
    EXPECT_EQ(gc.StartLevel, 2);
    EXPECT_EQ(gc.currentPlayer, 2) << "the primary player of level 2; the debug override has no effect";
    EXPECT_FALSE(gc.DebugStartPlayer);
    EXPECT_NE(engine::GameObject::Find("Survival"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("Rush Hour"), nullptr);
    EXPECT_FALSE(Active("GamePlayCanvas/HUD/ObjectiveLine")) << "survival shows no objective line";
    EXPECT_TRUE(Active("GamePlayCanvas/LevelBrief"));
    EXPECT_EQ(gc.Interface.BriefingText->text, gc.SurvivalLevel.LevelBrief);
    EXPECT_EQ(gc.TotalObjectives, 2);
}

TEST_F(Gameplay, SwitchingPlayersSwapsObjectsAndControls) {
    Play();
    Lumo_GameController& gc = GC();
    engine::Camera* camera = engine::Camera::main();
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(camera->followTarget) << "the demo's view is fixed";
    GameManager::Instance().SwitchPlayer(2, true);
    EXPECT_FALSE(camera->followTarget) << "and stays fixed";
    // A camera that follows the player follows the one switched to, the old one kept active or not.
    camera->followTarget = engine::Ref<engine::Transform>(&gc.Players[1].PlayerObject->transform());
    GameManager::Instance().SwitchPlayer(3, false);
    EXPECT_EQ(camera->followTarget.Get(), &gc.Players[2].PlayerObject->transform());
    GameManager::Instance().SwitchPlayer(2, true);
    EXPECT_EQ(camera->followTarget.Get(), &gc.Players[1].PlayerObject->transform());
    EXPECT_FALSE(gc.Players[0].PlayerObject->activeSelf());
    EXPECT_TRUE(gc.Players[1].PlayerObject->activeSelf());
    EXPECT_FLOAT_EQ(ControlsAlpha(gc, 1), 0.0f);
    EXPECT_FLOAT_EQ(ControlsAlpha(gc, 2), 1.0f);
    EXPECT_TRUE(gc.Players[1].PlayerControls->blocksRaycasts);
    // Numbers outside 1..4 only log.
    for (int bad : {5, 0, -1}) {
        SCOPED_TRACE(bad);
        t->logs().Clear();
        GameManager::Instance().SwitchPlayer(bad, true);
        EXPECT_EQ(gc.currentPlayer, 2);
        EXPECT_TRUE(gc.Players[1].PlayerObject->activeSelf());
        EXPECT_EQ(t->logs().Count(LogLevel::Error, "does not exist"), 1);
    }
}

TEST_F(Gameplay, ObjectivesAreAnnouncedInOrderWithTheirMarkers) {
    Play({Scenes::LevelSelection, 2});
    Lumo_GameController& gc = GC();
    EXPECT_TRUE(Active("GamePlayCanvas/LevelBrief")) << "the brief comes with the first objective";
    EXPECT_EQ(engine::Time::timeScale(), LumoSettings::GetPauseTimeScale());
    DismissBrief();
    EXPECT_EQ(GameManager::Instance().CurrentGameState, GameState::GameResumed);
    const char* instructions[] = {"Drive to the bakery", "Drive to the florist", "Drive back to the depot"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(gc.Interface.ObjectiveText->text, instructions[k]);
        for (int m = 0; m < 3; ++m) {
            EXPECT_EQ(Active(("Rush Hour/Marker" + std::to_string(m + 1)).c_str()), m == k)
                << "marker " << m + 1;
        }
        t->RunFor(0.7);
        EXPECT_FLOAT_EQ(gc.Interface.ObjectiveText->color.a, 1.0f) << "the line's animation has played";
        Complete();
        t->Step();
        if (k < 2) {
            EXPECT_LT(gc.Interface.ObjectiveText->color.a, 0.5f) << "and starts again for the next objective";
        }
        EXPECT_EQ(gc.CompletedObjectives, k + 1);
        EXPECT_EQ(gc.RemainingObjectives, 2 - k);
    }
    EXPECT_FALSE(Active("GamePlayCanvas/LevelBrief")) << "the brief comes only once";
    EXPECT_FALSE(Active("Rush Hour/Marker3")) << "the last marker goes with the win";
    EXPECT_TRUE(gc.LevelEnded());
}

TEST_F(Gameplay, TheCountdownShowsItsTimeTicksInGameTimeAndHoldsUnderBriefAndPause) {
    gameplaytest::ControllerFields(scene)["Levels"][0]["Minutes"] = 2;
    gameplaytest::ControllerFields(scene)["Levels"][0]["Seconds"] = 5;
    Play();
    Lumo_GameController& gc = GC();
    EXPECT_TRUE(Active("GamePlayCanvas/HUD/GameTimer"));
    EXPECT_EQ(gc.Interface.TimerText->text, "02:05") << "before the first tick";
    t->RunFor(3.0);
    EXPECT_EQ(gc.LevelTime, 125) << "the brief holds the countdown";
    DismissBrief();
    t->RunFor(1.0);
    EXPECT_EQ(gc.LevelTime, 124) << "the tick keeps its rhythm of one second of game time";
    t->RunFor(2.0);
    EXPECT_EQ(gc.LevelTime, 122);
    EXPECT_EQ(gc.Interface.TimerText->text, "02:02");
    ASSERT_TRUE(Press("HUD/PauseButton"));
    t->RunFor(3.0);
    EXPECT_EQ(gc.LevelTime, 122) << "the pause screen holds it too";
    ASSERT_TRUE(Press("PauseScreen/Window/ResumeButton"));
    t->RunFor(1.0);
    EXPECT_EQ(gc.LevelTime, 121);
}

TEST_F(Gameplay, TheLastFifteenSecondsAreRedAndCountedDownAloudThenTimeRunsOut) {
    gameplaytest::ControllerFields(scene)["Levels"][0]["Minutes"] = 0;
    gameplaytest::ControllerFields(scene)["Levels"][0]["Seconds"] = 18;
    Play({Scenes::LevelSelection, 1, 1, GameMode::LevelMode, true});
    Lumo_GameController& gc = GC();
    Lumo_SFXController* sound = Lumo_SFXController::Instance();
    ASSERT_NE(sound, nullptr);
    DismissBrief();
    int countDowns = 0;
    bool redBefore16 = false;
    for (int guard = 0; guard < 60 * 25 && !gc.LevelEnded(); ++guard) {
        const int before = gc.LevelTime;
        t->Step();
        if (gc.LevelTime != before && sound->SFXAudioSource->clip &&
            sound->SFXAudioSource->clip.Get() == sound->CountDown.Get() && gc.LevelTime >= 1) {
            ++countDowns;
        }
        if (gc.LevelTime >= 16 && gc.Interface.TimerText->color.g < 0.5f) {
            redBefore16 = true;
        }
    }
    EXPECT_FALSE(redBefore16);
    EXPECT_EQ(gc.Interface.TimerText->color, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(countDowns, 15) << "once for each of 15..1";
    EXPECT_EQ(gc.LevelTime, 0);
    EXPECT_EQ(GameManager::Instance().CurrentGameState, GameState::GameLoose);
    // Time out is reason 0, shown with its icon.
    EXPECT_TRUE(Active("GamePlayCanvas/ReasonPanel"));
    EXPECT_EQ(gc.Interface.ReasonText->text, gc.Reasons[0].Reason);
    EXPECT_EQ(gc.Interface.ReasonIcon->sprite.Get(), gc.Reasons[0].Icon.Get());
}

TEST_F(Gameplay, SurvivalCompletesAnObjectiveAtZeroAndThenShowsMinusOne) {
    Play({Scenes::LevelSelection, 1, 1, GameMode::SurvivalMode});
    Lumo_GameController& gc = GC();
    DismissBrief();
    ASSERT_EQ(gc.TotalObjectives, 2);
    t->RunUntil([&] { return gc.LevelTime == 0; }, 30.0);
    t->Step();
    EXPECT_EQ(GameManager::Instance().Objectives, 1) << "surviving the countdown completes one objective";
    EXPECT_NE(GameManager::Instance().CurrentGameState, GameState::GameLoose);
    t->RunFor(1.05);
    EXPECT_EQ(gc.LevelTime, -1);
    EXPECT_EQ(gc.Interface.TimerText->text, "00:-01");
    t->RunFor(3.0);
    EXPECT_EQ(gc.LevelTime, -1) << "and stays there";
    EXPECT_FALSE(gc.LevelEnded());
}

TEST_F(Gameplay, MenuMusicStartsOnlyWhenNoMusicHasPlayedInTheRun) {
    // After the loading screen's cross-fade the gameplay music plays and the menu-music flag is
    // cleared: that music stays. With nothing played yet the menu music starts.
    for (bool gameplayMusicPlaying : {false, true}) {
        SCOPED_TRACE(gameplayMusicPlaying);
        Session session{Scenes::LoadingScreen, 1, 1, GameMode::LevelMode, true};
        if (gameplayMusicPlaying) {
            session.beforeScene = [] {
                Lumo_SFXController::Instance()->PlayMusicLoop(SoundType::GamePlayMusic);
            };
        }
        Play(session);
        Lumo_SFXController* sound = Lumo_SFXController::Instance();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->BGAudioSource->clip.Get(),
                  gameplayMusicPlaying ? sound->GamePlayMusic.Get() : sound->MenusMusic.Get());
        t.reset();
    }
}

TEST_F(Gameplay, AnObjectivesCompletionListenersRunWithItsReportLossesIncluded) {
    // Scene scripts listen to an objective's completion; here the controller's own IncreaseTime.
    const engine::JsonValue listener = engine::JsonValue::array({{{"target", {{"ref", "controller"}}},
                                                                  {"component", "Lumo_GameController"},
                                                                  {"method", "IncreaseTime"}}});
    gameplaytest::ControllerFields(scene)["Levels"][0]["Objectives"][0]["OnObjectiveComplete"] = listener;
    gameplaytest::ControllerFields(scene)["Levels"][0]["Objectives"][1]["OnObjectiveComplete"] = listener;
    Play();
    Lumo_GameController& gc = GC(); // under the brief: the countdown holds
    const int before = gc.LevelTime;
    Complete();
    EXPECT_EQ(gc.LevelTime, before + 30);
    GameManager::Instance().GameLoose(1);
    EXPECT_EQ(gc.LevelTime, before + 60) << "the second objective's listeners run with the loss report";
}
