// The tutorial overlay of the tutorial level (level 3 of the shipped scene).
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/LumoSettings.h"
#include "game/gameplay/GameTutorial.h"
#include "tests/game/gameplay/GameplayFixture.h"

using gameplaytest::ControllerFields;
using gameplaytest::Gameplay;
using gameplaytest::Session;
using gameplaytest::Shown;

namespace {

// Plays the tutorial level and follows the overlay from tip to tip: a tip appears after a wait,
// stops time and lifts a control above the overlay, and its OK button puts both back and queues
// the next. The whole walk counts as one objective in GameManager, reported after the last step.
// Some tests change the tutorial's fields first, which is why the lookup here returns a reference
// into the scene's JSON and has to be used before Play.
engine::JsonValue& TutorialFields(engine::JsonValue& scene) {
    for (engine::JsonValue& object : scene.at("objects")) {
        if (object.value("id", "") == "tutorial") {
            return object["components"][0]["fields"];
        }
    }
    throw std::runtime_error("no tutorial in the scene");
}

// Looks the component up afresh on each call and dereferences it at once, so a scene with a
// tutorial must already be loaded.
GameTutorial& Tutorial() {
    return *engine::FindObjectOfType<GameTutorial>();
}

// Counts down as objectives are reported: the tutorial level starts at 2, and the finished
// tutorial brings it to 1.
int ObjectivesLeft() {
    return GameManager::Instance().Objectives;
}

const char* kPanel = "GamePlayCanvas/TutorialPanel";

} // namespace

TEST_F(Gameplay, TheTutorialWaitsForTheBriefThenWalksThroughItsStepsAndReportsOnce) {
    Play({Scenes::LevelSelection, 3});
    ASSERT_TRUE(Shown("GamePlayCanvas/LevelBrief"));
    // Longer than a moment, so a tutorial that did not wait for the brief would have a chance to
    // show itself.
    t->RunFor(2.0);
    EXPECT_EQ(Tutorial().count, 0) << "not under the brief";
    EXPECT_FALSE(Shown(kPanel));
    DismissBrief();
    ASSERT_EQ(ObjectivesLeft(), 2);
    // The two arrays run in parallel, indexed by step - 1. The first holds a control's name under
    // the panel while its tip is on, the second the full path it must return to.
    const char* targets[] = {"PauseButton", "ObjectiveLine", "Deliver"};
    const char* homes[] = {"GamePlayCanvas/HUD/PauseButton", "GamePlayCanvas/HUD/ObjectiveLine",
                           "GamePlayCanvas/ControlsRowan/Deliver"};
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        // Steps come after a delay, so the test waits up to 5 seconds for the panel instead of
        // counting frames.
        ASSERT_TRUE(t->RunUntil([] { return Shown(kPanel); }, 5.0));
        EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "the tutorial's own time scale";
        const std::string tip = std::string(kPanel) + "/Tip" + std::to_string(step);
        // Exactly the current tip may be visible; with step 2, Tip1 and Tip3 must both be hidden.
        for (int other = 1; other <= 3; ++other) {
            EXPECT_EQ(Shown(std::string(kPanel) + "/Tip" + std::to_string(other)), other == step);
        }
        // The path runs through the panel, so this passes when the control has been moved under
        // it, not merely drawn in its usual place.
        EXPECT_TRUE(Shown(std::string(kPanel) + "/" + targets[step - 1])) << "lifted above the overlay";
        EXPECT_EQ(ObjectivesLeft(), 2) << "nothing reported before the last step";
        ASSERT_TRUE(Press("TutorialPanel/Tip" + std::to_string(step) + "/OkButton"));
        EXPECT_EQ(engine::Time::timeScale(), LumoSettings::GetDefaultTimeScale());
        EXPECT_TRUE(Shown(homes[step - 1])) << "back under its own parent";
        EXPECT_FALSE(Shown(kPanel));
    }
    EXPECT_EQ(ObjectivesLeft(), 1) << "the tutorial is one objective";
    EXPECT_EQ(GC().Interface.ObjectiveText->text, "Deliver the parcel");
    EXPECT_TRUE(Tutorial().Finished());
    // Further taps (any listener left) report nothing more.
    Tutorial().QueueInstruction();
    t->RunFor(2.0);
    EXPECT_EQ(ObjectivesLeft(), 1);
    EXPECT_FALSE(Shown(kPanel));
    for (int step = 1; step <= 3; ++step) {
        EXPECT_FALSE(Shown(std::string(kPanel) + "/Tip" + std::to_string(step)));
    }
}

TEST_F(Gameplay, ASecondTapWhileAStepIsOnItsWaySkipsNothing) {
    ControllerFields(scene)["EnableBriefing"] = false;
    Play({Scenes::LevelSelection, 3});
    ASSERT_TRUE(t->RunUntil([] { return Shown(kPanel); }, 5.0));
    ASSERT_TRUE(Press("TutorialPanel/Tip1/OkButton"));
    Tutorial().QueueInstruction(); // a second tap in the same moment
    // The first tap has queued step 2 but the panel is not up yet. The extra call must leave that
    // one step waiting, so count reaches 2 below and not 3, and Tip2 is the tip shown.
    EXPECT_TRUE(Tutorial().StepPending());
    ASSERT_TRUE(t->RunUntil([] { return Shown(kPanel); }, 5.0));
    EXPECT_EQ(Tutorial().count, 2);
    EXPECT_TRUE(Shown(std::string(kPanel) + "/Tip2"));
}

TEST_F(Gameplay, BrokenTutorialEntriesAreLeftOutAndAnEmptyTutorialReportsAtOnce) {
    struct Case {
        const char* what;
        engine::JsonValue instructions;
        int steps;
        int errors;
    };
    // In the second row the first entry points at an object without a button and the second names
    // no panel. That makes two errors, and the third entry is the one step left.
    const Case cases[] = {
        {"no steps", engine::JsonValue::array(), 0, 0},
        {"a panel without a button and an entry without a panel",
         engine::JsonValue::array({{{"QueueID", 1}, {"Instruction", {{"ref", "objectiveTag"}}}},
                                   {{"QueueID", 2}},
                                   {{"QueueID", 3}, {"Instruction", {{"ref", "tip2"}}}}}),
         1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene = gameplaytest::ShippedGamePlay();
        ControllerFields(scene)["EnableBriefing"] = false;
        TutorialFields(scene)["Instructions"] = c.instructions;
        Play({Scenes::LevelSelection, 3});
        EXPECT_EQ(Tutorial().StepCount(), c.steps);
        EXPECT_EQ(static_cast<int>(Errors().size()), c.errors);
        for (int step = 0; step < c.steps; ++step) {
            ASSERT_TRUE(t->RunUntil([] { return Shown(kPanel); }, 5.0));
            // The surviving entry refers to the object with the id tip2, whose name in the scene
            // is Tip3.
            ASSERT_TRUE(Press("TutorialPanel/Tip3/OkButton"));
        }
        // Gives the tutorial a frame to report. With no steps the loop above did nothing, so this
        // is all the time that row gets after loading.
        t->Step();
        EXPECT_EQ(ObjectivesLeft(), 1) << "reported once the (remaining) steps are done";
        EXPECT_TRUE(Tutorial().Finished());
        t.reset();
    }
}
