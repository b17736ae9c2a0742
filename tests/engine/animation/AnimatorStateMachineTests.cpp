/*
 * Drives an animator frame by frame and checks which state it is in, how far that state has run
 * and which clip events fired. Parameters are written between steps and take effect in the next
 * step's animation pass, which first picks the state and then advances it, while Play switches
 * immediately. Most tests use the shared rig; those about conditions and exit times replace its
 * controller with one parsed from JSON. Times are normalized, so 1.0 is one full length of the
 * state, and loops keep counting beyond it.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "tests/engine/animation/AnimationTestRig.h"

using namespace engine;
using animtest::CallsOf;
using animtest::Content;
using animtest::MakeRig;

TEST(AnimatorStateMachine, TriggerEntersTheStateAndItsEventFiresOnceAtItsTime) {
    struct Case {
        const char* name;
        double frameSeconds;
        float timeScale;
        AnimatorUpdateMode mode;
        int expectedEvents;
    };
    const Case cases[] = {
        {"small steps", 1.0 / 60.0, 1.0f, AnimatorUpdateMode::Normal, 1},
        {"one frame jumps over the event", 0.3, 1.0f, AnimatorUpdateMode::Normal, 1},
        {"real time while the game is paused", 1.0 / 60.0, 0.0f, AnimatorUpdateMode::UnscaledTime, 1},
        {"real time while the game is slowed", 1.0 / 60.0, 0.01f, AnimatorUpdateMode::UnscaledTime, 1},
        {"game time while the game is paused", 1.0 / 60.0, 0.0f, AnimatorUpdateMode::Normal, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TestWorld t(Content(c.frameSeconds));
        auto rig = MakeRig();
        rig.animator->updateMode = c.mode;
        Time::SetTimeScale(c.timeScale);
        // One pass without the trigger shows that the rig rests in "Idle", so the later switch can
        // only come from "Go".
        t.Step();
        EXPECT_EQ(rig.State(), "Idle");
        rig.animator->SetTrigger("Go");
        t.Step();
        EXPECT_EQ(rig.State(), "Pulse") << "the transition happens in the same frame's animation pass";
        // Two seconds are four lengths of the clip, enough for a second event to show up if the
        // state were entered again.
        t.RunFor(2.0);
        const auto events = CallsOf("Value:7");
        // This has to be an ASSERT, because the branch below reads events[0].
        ASSERT_EQ(static_cast<int>(events.size()), c.expectedEvents);
        if (c.expectedEvents == 1) {
            // The clip is 0.5 s long with its event at 0.25 s: it fires in the frame that passes it.
            const float stepNormalized = static_cast<float>(c.frameSeconds) / 0.5f;
            EXPECT_EQ(events[0].state, "Pulse");
            EXPECT_GE(events[0].normalizedTime, 0.5f);
            EXPECT_LT(events[0].normalizedTime - stepNormalized, 0.5f);
            EXPECT_EQ(rig.State(), "After") << "the trigger was consumed, so the clip could end";
        } else {
            // With a time scale of 0 the transition is still taken, but the new state gets no time
            // and stays at its first instant.
            EXPECT_EQ(rig.State(), "Pulse");
            EXPECT_FLOAT_EQ(rig.Normalized(), 0.0f);
        }
        Time::SetTimeScale(1.0f);
    }
}

TEST(AnimatorStateMachine, BoolTransitionsGoBothWaysAndOnlyInTheAnimationPass) {
    testkit::TestWorld t(Content());
    auto rig = MakeRig();
    t.Step();
    rig.animator->SetBool("Open", true);
    EXPECT_TRUE(rig.animator->GetBool("Open"));
    EXPECT_EQ(rig.State(), "Idle") << "setting a parameter does not switch by itself";
    t.Step();
    EXPECT_EQ(rig.State(), "Opened");
    t.Step(10);
    EXPECT_EQ(rig.State(), "Opened") << "a bool stays set, unlike a trigger";
    rig.animator->SetBool("Open", false);
    t.Step();
    EXPECT_EQ(rig.State(), "Idle");
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 0);
}

namespace {

// A controller built in the test, over the test content's clips.
std::unique_ptr<AnimatorController> Controller(const std::string& text) {
    std::string error;
    auto controller = AnimatorController::FromJsonText(text, error);
    // A failed EXPECT does not end the calling test, so callers must still assert that the
    // returned pointer is not null before using it.
    EXPECT_NE(controller, nullptr) << error;
    return controller;
}

} // namespace

// Each case runs one A to B transition twice, first with a value that must not switch and then
// with the one under test. Greater and Less are strict: 0.5 against a threshold of 0.5 stays in A
// for both.
TEST(AnimatorStateMachine, ConditionsCompareParametersWithTheirThresholds) {
    struct Case {
        const char* parameter;
        const char* mode;
        float threshold;
        float before; // a value for which the condition does not hold
        float after;  // written as a float, an int or a bool (non-zero)
        bool expectSwitch;
    };
    const Case cases[] = {
        {"F", "Greater", 0.5f, 0.0f, 0.6f, true},
        {"F", "Greater", 0.5f, 0.0f, 0.5f, false},
        {"F", "Less", 0.5f, 1.0f, 0.4f, true},
        {"F", "Less", 0.5f, 1.0f, 0.5f, false},
        {"I", "Equals", 3, 0, 3, true},
        {"I", "Equals", 3, 0, 2, false},
        {"I", "NotEqual", 3, 3, 2, true},
        {"I", "NotEqual", 3, 3, 3, false},
        {"I", "Greater", 2, 2, 3, true},
        {"I", "Less", 2, 2, 1, true},
        {"B", "If", 0, 0, 1, true},
        {"B", "If", 0, 0, 0, false},
        {"B", "IfNot", 0, 1, 0, true},
        {"B", "IfNot", 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " " + c.mode + " " + std::to_string(c.threshold) + " with " +
                     std::to_string(c.after));
        testkit::TestWorld t(Content());
        auto controller = Controller(std::string(R"({
            "parameters": [ { "name": "F", "type": "Float" }, { "name": "I", "type": "Int" },
                            { "name": "B", "type": "Bool" } ],
            "layers": [ { "states": [ { "name": "A" }, { "name": "B" } ],
                          "transitions": [ { "from": "A", "to": "B", "conditions": [
                              { "parameter": ")") +
                                     c.parameter + R"(", "mode": ")" + c.mode + R"(", "threshold": )" +
                                     std::to_string(c.threshold) + R"( } ] } ] } ] })");
        ASSERT_NE(controller, nullptr);
        auto rig = MakeRig();
        // The animator is given a plain pointer while the local unique_ptr keeps ownership, so the
        // controller has to outlive the steps below.
        rig.animator->controller = controller.get();
        // The first letter of the parameter name selects the typed setter. The cast to int cuts
        // off fractions, which loses nothing here because the "I" rows hold whole numbers.
        const auto write = [&](float value) {
            switch (c.parameter[0]) {
            case 'F':
                rig.animator->SetFloat("F", value);
                break;
            case 'I':
                rig.animator->SetInteger("I", static_cast<int>(value));
                break;
            default:
                rig.animator->SetBool("B", value != 0.0f);
                break;
            }
        };
        // The value must be in place before the first pass. With NotEqual 3, for example, an int
        // that is not yet 3 would leave A at once and the second half would test nothing.
        write(c.before);
        t.Step();
        ASSERT_EQ(rig.State(), "A");
        write(c.after);
        t.Step();
        EXPECT_EQ(rig.State(), c.expectSwitch ? "B" : "A");
    }
}

// An exit time below 1 comes round again in each pass of a loop, while one above 1 counts whole
// passes: 2.5 leaves in the middle of the third pass, not at 0.5.
TEST(AnimatorStateMachine, ExitTimeTransitionsLeaveWhenTheSourceReachesItsExitTime) {
    struct Case {
        const char* name;
        const char* clip;
        bool loop;
        float exitTime;
        bool needsGo;            // also requires the bool "Go", set once the source is at 1.1
        float expectedLeaveFrom; // the source's normalized time in the frame it left
    };
    // Frames of 1/64 s: the 0.5 s clip moves 1/32 per frame, the 0.25 s loop 1/16; all exact in binary,
    // so that the frame of the exit time is exact too.
    const Case cases[] = {
        {"clip end", "AnimTest/Pulse", false, 1.0f, false, 1.0f},
        {"half way", "AnimTest/Pulse", false, 0.5f, false, 0.5f},
        {"a loop's first pass", "AnimTest/Loop", true, 0.5f, false, 0.5f},
        {"a loop's third pass", "AnimTest/Loop", true, 2.5f, false, 2.5f},
        {"a loop waits for its next pass once the condition holds", "AnimTest/Loop", true, 0.5f, true, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TestWorld t(Content(1.0 / 64.0));
        auto controller =
            Controller(std::string(R"({
            "parameters": [ { "name": "Go", "type": "Bool" } ],
            "layers": [ { "states": [ { "name": "Source", "clip": ")") +
                       c.clip + R"(" }, { "name": "Next" } ],
                          "transitions": [ { "from": "Source", "to": "Next", "hasExitTime": true,
                                             "exitTime": )" +
                       std::to_string(c.exitTime) + R"(, "conditions": )" +
                       (c.needsGo ? R"([ { "parameter": "Go", "mode": "If" } ])" : "[]") + R"( } ] } ] })");
        ASSERT_NE(controller, nullptr);
        auto rig = MakeRig();
        rig.animator->controller = controller.get();
        float last = 0.0f;
        float before = 0.0f;
        // The time is read before each step, so when the loop ends, last is where the source stood
        // as the leaving step began and before is one frame earlier. For "half way" these are 0.5
        // and 0.46875. The limit of 200 frames covers at least 6.25 passes, so a transition that
        // never fires ends in a failure and not in a hang.
        for (int frame = 0; frame < 200 && rig.State() == "Source"; ++frame) {
            before = last;
            last = rig.Normalized();
            // The loop moves in sixteenths, so "Go" is set at 1.125. That is past 0.5 in the
            // second pass, and the source has to run on to 1.5 before it may leave.
            if (c.needsGo && last >= 1.1f) {
                rig.animator->SetBool("Go", true);
            }
            t.Step();
        }
        ASSERT_EQ(rig.State(), "Next");
        // It left at the first frame after reaching the exit time, not earlier and not later.
        EXPECT_GE(last, c.expectedLeaveFrom);
        EXPECT_LT(before, c.expectedLeaveFrom);
    }
}

TEST(AnimatorStateMachine, PlayRestartsAClipFromWhereItIsTold) {
    testkit::TestWorld t(Content());
    auto rig = MakeRig();
    rig.animator->Play("Pulse");
    EXPECT_EQ(rig.State(), "Pulse") << "Play switches at once";
    t.RunFor(0.3);
    ASSERT_EQ(CallsOf("Value:7").size(), 1u);
    EXPECT_GT(rig.Normalized(), 0.5f);

    rig.animator->Play("Pulse"); // already playing: starts over
    EXPECT_FLOAT_EQ(rig.Normalized(), 0.0f);
    // 0.2 s stops short of the event at 0.25 s, and the further 0.1 s below crosses it.
    t.RunFor(0.2);
    EXPECT_EQ(CallsOf("Value:7").size(), 1u);
    t.RunFor(0.1);
    EXPECT_EQ(CallsOf("Value:7").size(), 2u) << "the restarted clip passes its event again";

    // The name may carry its layer as a prefix. Starting at 0.6 skips the event at 0.5 without
    // firing it, so the count stays at 2.
    rig.animator->Play("Base Layer.Pulse", 0, 0.6f); // past the event
    EXPECT_FLOAT_EQ(rig.Normalized(), 0.6f);
    t.Step(5);
    EXPECT_EQ(CallsOf("Value:7").size(), 2u);

    rig.animator->Play("Nowhere");
    rig.animator->Play("Nowhere");
    EXPECT_EQ(rig.State(), "Pulse");
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "state 'Nowhere' could not be found"), 1);
}

// "Idle" lasts one second, so its normalized time equals the seconds the animator has counted. Ten
// frames of 0.1 s at half time scale give 0.5, and five at double animator speed give 1.0. In the
// fixed-step row 0.03 s go by but only 0.02 s count, the part covered by fixed steps.
TEST(AnimatorStateMachine, EachUpdateModeFollowsItsClock) {
    struct Case {
        const char* name;
        AnimatorUpdateMode mode;
        float timeScale;
        float animatorSpeed;
        int frames;
        double frameSeconds;
        float expectedSeconds;
    };
    const Case cases[] = {
        {"game time", AnimatorUpdateMode::Normal, 0.5f, 1.0f, 10, 0.1, 0.5f},
        {"game time at double speed", AnimatorUpdateMode::Normal, 1.0f, 2.0f, 5, 0.1, 1.0f},
        {"real time", AnimatorUpdateMode::UnscaledTime, 0.5f, 1.0f, 10, 0.1, 1.0f},
        {"fixed steps only", AnimatorUpdateMode::AnimatePhysics, 1.0f, 1.0f, 3, 0.01, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TestWorld t(Content(c.frameSeconds));
        auto rig = MakeRig(); // "Idle" has no clip: one second long
        rig.animator->updateMode = c.mode;
        rig.animator->speed = c.animatorSpeed;
        Time::SetTimeScale(c.timeScale);
        t.Step(c.frames);
        EXPECT_NEAR(rig.Normalized(), c.expectedSeconds, 1e-4f);
    }
}

TEST(AnimatorStateMachine, OnlyAnEnabledAnimatorOnAnActiveObjectAdvances) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keeping its state" : "resetting on disable");
        testkit::TestWorld t(Content(0.1));
        auto rig = MakeRig();
        rig.animator->keepAnimatorStateOnDisable = keep;
        // Set before the first step, so the switch happens in the first pass and both frames count
        // towards the 0.8.
        rig.animator->SetBool("Open", true);
        t.Step(2); // the "Opened" loop from the first frame on, 0.4 of a pass per frame
        ASSERT_EQ(rig.State(), "Opened");
        EXPECT_NEAR(rig.Normalized(), 0.8f, 1e-5f);
        rig.animator->SetEnabled(false);
        t.Step(2);
        rig.animator->SetEnabled(true);
        rig.object->SetActive(false);
        t.Step(2);
        rig.object->SetActive(true);
        // These checks come before another step on purpose: the reset, or the kept state, must
        // already be visible once the animator is back on.
        if (keep) {
            EXPECT_NEAR(rig.Normalized(), 0.8f, 1e-5f) << "nothing advanced while it was off";
            EXPECT_TRUE(rig.animator->GetBool("Open"));
        } else {
            EXPECT_EQ(rig.State(), "Idle") << "back to the default state";
            EXPECT_FALSE(rig.animator->GetBool("Open")) << "and the default values";
        }
        // The kept loop goes on from 0.8 to 1.2, while the reset animator moves "Idle" from 0 to
        // 0.1 of its one second.
        t.Step();
        EXPECT_EQ(rig.State(), keep ? "Opened" : "Idle");
        EXPECT_NEAR(rig.Normalized(), keep ? 1.2f : 0.1f, 1e-5f) << "it carries on from there";
    }
}

TEST(AnimatorStateMachine, MisnamedParametersWarnOnceAndChangeNothing) {
    testkit::TestWorld t(Content());
    auto rig = MakeRig();
    rig.animator->SetBool("Nope", true);
    rig.animator->SetBool("Nope", true);
    // A write of the wrong type is dropped, not converted. The float and the trigger write to this
    // bool share one warning, just as the two writes to "Nope" do.
    rig.animator->SetFloat("Open", 3.0f); // a bool
    rig.animator->SetTrigger("Open");
    EXPECT_FALSE(rig.animator->GetBool("Open"));
    EXPECT_FLOAT_EQ(rig.animator->GetFloat("Speed"), 0.5f) << "the controller's default";
    EXPECT_EQ(rig.animator->GetInteger("Count"), 2);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "parameter 'Nope' does not exist"), 1);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "parameter 'Open' is not a"), 1);
    // Had either wrong write reached "Open", this pass would have moved the rig to "Opened".
    t.Step();
    EXPECT_EQ(rig.State(), "Idle");

    // An animator without a controller accepts calls and steps, and warns once for all of them
    // together.
    auto* bare = GameObject::Create("Bare")->AddComponent<Animator>();
    bare->SetTrigger("Go");
    bare->Play("Pulse");
    t.Step();
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "there is no controller"), 1);
}
