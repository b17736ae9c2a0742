// The end of a level: rewards by the share of time left, saving, the result panels and their order,
// the review prompt, and a level that must end exactly once.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SaveData.h"
#include "platform/native/NativeServices.h"
#include "tests/game/gameplay/GameplayFixture.h"

using gameplaytest::CoinReward;
using gameplaytest::ControllerFields;
using gameplaytest::Gameplay;
using gameplaytest::PlainLevel;
using gameplaytest::RemoveObject;
using gameplaytest::Request;
using gameplaytest::Session;
using gameplaytest::Shown;

namespace {

// Reads the file instead of the live save data, so it shows what was really written. With no file
// the result is -1, which keeps "never saved" apart from a saved balance of 0.
int SavedCoins(const engine::testkit::TestWorld& world) {
    const auto text =
        engine::ReadFile(const_cast<engine::testkit::TestWorld&>(world).dataFolder() / "SavedGame.json");
    return text ? engine::Json::FromJson<SaveData>(*text).Coins : -1;
}

int Coins() {
    return SaveData::Instance.Get()->Coins;
}

} // namespace

// Each case plays a one-objective level with its own reward windows and compares the payment and
// the label. The windows are in whole percent of the level's time, with both ends included.
TEST_F(Gameplay, RewardsFollowTheShareOfTimeLeft) {
    struct Case {
        const char* what;
        int secondsLeft; // of 90; -1: the level has no running timer; -2: nor any time set
        std::initializer_list<std::pair<std::pair<float, float>, int>> windows;
        int paid;
    };
    // With 45 of 90 seconds left the share is 50, which misses (0, 49) and pays 20 from (50, 100).
    // One second of 90 is 1.1 percent, cut to 1, so (0, 0) pays nothing. Without a running timer
    // the share is 100, which misses (0, 99) and pays 8 from (100, 100).
    const Case cases[] = {
        {"half the time left is exactly 50", 45, {{{0, 49}, 10}, {{50, 100}, 20}}, 20},
        {"44 of 90 is 48.9, truncated to 48", 44, {{{0, 49}, 10}, {{50, 100}, 20}}, 10},
        {"the later of two matching windows wins", 45, {{{0, 100}, 5}, {{40, 60}, 7}}, 7},
        {"(0, 0) only below one percent", 0, {{{0, 0}, 3}, {{1, 100}, 9}}, 3},
        {"(0, 0) misses at one percent", 1, {{{0, 0}, 3}}, 0},
        {"without a timer the whole time is left", -1, {{{0, 99}, 1}, {{100, 100}, 8}}, 8},
        {"also when the level sets no time at all", -2, {{{0, 99}, 1}, {{100, 100}, 8}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from an unedited scene, since the previous case replaced its first level.
        scene = gameplaytest::ShippedGamePlay();
        engine::JsonValue rewards = engine::JsonValue::array();
        rewards.push_back(CoinReward(c.windows));
        // -2 gives a level with no time and no timer, -1 gives 90 seconds with the timer off, and
        // zero or more gives 90 seconds counting down.
        ControllerFields(scene)["Levels"][0] = c.secondsLeft == -2
                                                   ? PlainLevel(1, 0, 0, false, rewards)
                                                   : PlainLevel(1, 1, 30, c.secondsLeft >= 0, rewards);
        ControllerFields(scene)["EnableBriefing"] = false;
        requests.clear();
        Play();
        if (c.secondsLeft >= 0) {
            // No frame runs between setting the time and completing the objective, so the share is
            // worked out from exactly this value.
            GC().LevelTime = c.secondsLeft;
        }
        Complete();
        EXPECT_EQ(Coins(), c.paid);
        EXPECT_EQ(GC().Interface.RewardsText[0]->text, std::to_string(c.paid));
        // The old world goes before the next Play. Otherwise the new one would be built while the
        // old one still stood, as the assignment releases the old pointer only afterwards.
        t.reset();
    }
}

// Three reward entries pay 50, 0 and 4, which makes 54 coins. The second label must read 0, which
// shows that the amount is reset for each entry, and the third entry pays although its missing
// label logs the one expected error.
TEST_F(Gameplay, EachRewardEntryStartsFromNothingAndAMissingLabelStillPays) {
    engine::JsonValue rewards = engine::JsonValue::array();
    rewards.push_back(CoinReward({{{0, 100}, 50}}));
    rewards.push_back(CoinReward({{{200, 300}, 7}})); // no window can match
    rewards.push_back(CoinReward({{{0, 100}, 4}}));   // and no label to show it in
    ControllerFields(scene)["Levels"][0] = PlainLevel(1, 0, 0, false, rewards);
    ControllerFields(scene)["EnableBriefing"] = false;
    Play();
    Complete();
    EXPECT_EQ(GC().Interface.RewardsText[1]->text, "0") << "not the first entry's 50 again";
    EXPECT_EQ(Coins(), 54);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("no label"), std::string::npos);
    RunEndSequence();
    EXPECT_EQ(SavedCoins(*t), 54) << "saved all the same";
    EXPECT_EQ(SaveData::Instance.Get()->Level, 2);
    EXPECT_TRUE(Shown("GamePlayCanvas/LevelComplete"));
    EXPECT_TRUE(Shown("GamePlayCanvas/RewardsPanel"));
}

// Checks the order of a win at set moments: the save straight after the last objective, the panel
// after the win delay, and the ad later still.
TEST_F(Gameplay, AWonLevelSavesFirstThenShowsItsPanelsAdAndEvent) {
    ControllerFields(scene)["EnableBriefing"] = false;
    Play();
    Lumo_GameController& gc = GC();
    Complete(2);
    // No frame has run since the last objective, so this passes only if unlocking and saving
    // happen inside the completing call.
    EXPECT_EQ(SaveData::Instance.Get()->Level, 2) << "unlocked and saved before any delay";
    EXPECT_EQ(SavedCoins(*t), 100) << "90 s level won at once: the (50, 100) window";
    EXPECT_FALSE(Shown("GamePlayCanvas/LevelComplete"));
    // The extra tenth of a second carries the run just past the delay, early enough for the ad
    // still to be outstanding.
    t->RunFor(gc.GameWinDelay + 0.1);
    EXPECT_TRUE(Shown("GamePlayCanvas/LevelComplete"));
    EXPECT_EQ(Count(Request::LevelCompleted, 1), 1);
    EXPECT_EQ(Count(Request::ShowAds), 0) << "the ad comes a second later";
    RunEndSequence();
    EXPECT_EQ(Count(Request::ShowAds, static_cast<int>(PlacementNames::LevelComplete)), 1);
    EXPECT_TRUE(Shown("GamePlayCanvas/RewardsPanel"));
    EXPECT_FALSE(Shown("GamePlayCanvas/GameComplete"));
    // The result panels leave the game at the pause time scale.
    EXPECT_EQ(engine::Time::timeScale(), LumoSettings::GetPauseTimeScale());
    // Winning a level below the highest unlocked one unlocks nothing more.
    t.reset();
    Play({Scenes::LevelSelection, 1});
    // Set after Play, because the new world brings its own save data. Winning level 1 would unlock
    // level 2, and the check makes sure that this does not lower the stored 3.
    SaveData::Instance.Get()->Level = 3;
    Complete(2);
    EXPECT_EQ(SaveData::Instance.Get()->Level, 3);
}

TEST_F(Gameplay, TheLastPlayableLevelEndsTheGame) {
    // The settings count 10 levels, the scene 3: its last level is the last playable one.
    ControllerFields(scene)["EnableBriefing"] = false;
    Play({Scenes::LevelSelection, 3});
    EXPECT_EQ(GC().PlayableLevels, 3);
    Complete(2);
    RunEndSequence(60.0);
    EXPECT_TRUE(Shown("GamePlayCanvas/GameComplete"));
    EXPECT_FALSE(Shown("GamePlayCanvas/LevelComplete"));
}

// Runs the four pairings of a first ending and a later report. Whichever comes first has to decide
// the payment, the panel, the reason and the single ad.
TEST_F(Gameplay, ALevelEndsOnceWhateverIsReportedAfterwards) {
    struct Case {
        const char* what;
        bool winFirst;
        bool lossAfter;
    };
    for (const Case& c :
         {Case{"an objective after a win", true, false}, Case{"a loss after a win", true, true},
          Case{"an objective after a loss", false, false}, Case{"a loss after a loss", false, true}}) {
        SCOPED_TRACE(c.what);
        scene = gameplaytest::ShippedGamePlay();
        ControllerFields(scene)["EnableBriefing"] = false;
        requests.clear();
        Play();
        if (c.winFirst) {
            Complete(2);
        } else {
            GameManager::Instance().GameLoose(1);
        }
        // Taken after the first ending, so a second payment would show as a difference whatever
        // the first one paid.
        const int coins = Coins();
        t->RunFor(0.5);
        if (c.lossAfter) {
            // With the state cleared, the second loss has to be ignored for some reason other than
            // the current game state.
            GameManager::Instance().CurrentGameState = GameState::None; // as a resume would have
            GameManager::Instance().GameLoose(2);
        } else {
            Complete();
        }
        RunEndSequence();
        // Runs on past the end of the first sequence, so that a second one started by the later
        // report has time to show its ad or panel.
        t->RunFor(3.0);
        EXPECT_EQ(Coins(), coins) << "paid once";
        EXPECT_EQ(Count(Request::LevelCompleted) + Count(Request::LevelFailed), 1);
        EXPECT_EQ(Count(Request::ShowAds), 1);
        EXPECT_EQ(Count(Request::LevelCompleted), c.winFirst ? 1 : 0);
        EXPECT_EQ(Shown("GamePlayCanvas/LevelFailed"), !c.winFirst);
        EXPECT_EQ(Shown("GamePlayCanvas/LevelComplete"), c.winFirst);
        if (!c.winFirst) {
            EXPECT_EQ(GC().Interface.ReasonText->text, GC().Reasons[1].Reason) << "the first reason stays";
        }
        t.reset();
    }
}

// Pauses and resumes while the failed panel is still pending. Resume must not put the level back
// into play, and the pending loss must still finish with its panel, one event and one ad.
TEST_F(Gameplay, APauseDuringTheLossDelayKeepsTheLoss) {
    ControllerFields(scene)["EnableBriefing"] = false;
    Play();
    GameManager::Instance().GameLoose(1);
    ASSERT_TRUE(Press("HUD/PauseButton"));
    t->Step();
    ASSERT_TRUE(Press("PauseScreen/Window/ResumeButton"));
    EXPECT_EQ(GameManager::Instance().CurrentGameState, GameState::GameLoose)
        << "the settled level keeps its state";
    RunEndSequence();
    EXPECT_TRUE(Shown("GamePlayCanvas/LevelFailed"));
    EXPECT_FALSE(Shown("GamePlayCanvas/LevelComplete"));
    EXPECT_FALSE(Shown("GamePlayCanvas/RewardsPanel"));
    EXPECT_EQ(Count(Request::LevelFailed, 1), 1);
    EXPECT_EQ(Count(Request::ShowAds, static_cast<int>(PlacementNames::LevelFailed)), 1);
    EXPECT_EQ(SaveData::Instance.Get()->Level, 1) << "nothing unlocked";
}

TEST_F(Gameplay, LossReasonsOutsideTheListOnlyLog) {
    // Tries one index beyond the list and one below zero, as both ends have to be checked before a
    // reason is looked up.
    for (int reason : {3, -1}) {
        SCOPED_TRACE(reason);
        ControllerFields(scene)["EnableBriefing"] = false;
        Play();
        GameManager::Instance().GameLoose(reason);
        EXPECT_FALSE(Shown("GamePlayCanvas/ReasonPanel"));
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], "Game over reason for index " + std::to_string(reason) + " does not exist !");
        RunEndSequence();
        EXPECT_TRUE(Shown("GamePlayCanvas/LevelFailed")) << "the level still ends";
        t.reset();
    }
}

// Survival is started with its brief left on, so the brief has to be dismissed before objectives
// are reported.
TEST_F(Gameplay, SurvivalAlwaysFinishesOnTheLevelCompletePanel) {
    Play({Scenes::LevelSelection, 1, 1, GameMode::SurvivalMode});
    DismissBrief();
    Complete(2);
    RunEndSequence();
    EXPECT_TRUE(Shown("GamePlayCanvas/LevelComplete"));
    EXPECT_FALSE(Shown("GamePlayCanvas/GameComplete"));
    EXPECT_TRUE(Shown("GamePlayCanvas/RewardsPanel"));
    // Survival is expected to ask for this ad twice, whereas a win in level mode asks once.
    EXPECT_EQ(Count(Request::ShowAds, static_cast<int>(PlacementNames::LevelComplete)), 2);
    EXPECT_EQ(Coins(), 80);
    EXPECT_EQ(SaveData::Instance.Get()->Level, 2) << "survival wins save like a level";
}

// Wins each of nine levels in a world of its own and collects the numbers of those that asked for
// a review. Level 1 asks whatever the counter says, and after it the multiples of RateCounter do.
// A counter of 3 therefore gives "1369", and a counter of 0 leaves only "1".
TEST_F(Gameplay, TheReviewPromptComesEveryRateCounterLevels) {
    engine::JsonValue levels = engine::JsonValue::array();
    for (int i = 0; i < 9; ++i) {
        levels.push_back(PlainLevel(1));
    }
    ControllerFields(scene)["Levels"] = levels;
    ControllerFields(scene)["EnableBriefing"] = false;
    RemoveObject(scene, "tutorial"); // its level is no longer a level of the scene
    for (int rate : {3, 0}) {
        ControllerFields(scene)["RateCounter"] = rate;
        std::string prompted;
        for (int level = 1; level <= 9; ++level) {
            Play({Scenes::LevelSelection, level});
            Complete();
            RunEndSequence();
            // The count must be exactly one, so a level that asked twice would be absent from the
            // string and fail the comparison too.
            if (platform::NativeServices::Get().CountCalls("StoreReview", "RequestReview") == 1) {
                prompted += std::to_string(level);
            }
            t.reset();
        }
        EXPECT_EQ(prompted, rate == 3 ? "1369" : "1") << "RateCounter " << rate;
    }
}
