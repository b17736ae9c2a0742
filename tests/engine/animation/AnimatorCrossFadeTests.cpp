// Cross-fades between two states: "From" plays the CrossFadeFrom clip, "To" the CrossFadeTo clip.
// Both clips are 2 s long with linear keys:
//   From: FastTarget.alpha = t, FastTarget.inner.value = 10 t (From only);
//         events Value:1 at 0.6 s, Value:2 at 0.85 s, Value:3 at 1.75 s.
//   To:   FastTarget.m_Alpha (the same float) = 100 + 10 t, SlowTarget.alpha = 50 + 10 t (To only);
//         event Ping at 0.5 s.
// Frames of 0.25 s; "From" plays two frames before the trigger "Go" starts the fade.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/animation/AnimationTestRig.h"

using namespace engine;
using animtest::Content;
using animtest::MakeRig;

namespace {

constexpr double kFrame = 0.25;
constexpr float kSlowStart = 5.0f; // SlowTarget.alpha before anything animates it

struct FadeSetup {
    float duration = 1.0f;
    float offset = 0.0f;
    float fromSpeed = 1.0f;
    float toSpeed = 1.0f;
    float animatorSpeed = 1.0f;
};

// An animator on the fade controller, with the animated targets below it, after two frames of "From".
struct FadeRig {
    explicit FadeRig(const FadeSetup& setup) : world(Content(kFrame)) {
        std::string error;
        controller = AnimatorController::FromJsonText(R"({
            "parameters": [ { "name": "Go", "type": "Trigger" }, { "name": "Next", "type": "Trigger" },
                            { "name": "Jump", "type": "Trigger" } ],
            "layers": [ { "defaultState": "From",
                "states": [ { "name": "From", "clip": "AnimTest/CrossFadeFrom", "speed": )" +
                                                          std::to_string(setup.fromSpeed) + R"( },
                            { "name": "To", "clip": "AnimTest/CrossFadeTo", "speed": )" +
                                                          std::to_string(setup.toSpeed) + R"( },
                            { "name": "Next" }, { "name": "Jumped" } ],
                "transitions": [
                    { "from": "From", "to": "To", "duration": )" +
                                                          std::to_string(setup.duration) + R"(, "offset": )" +
                                                          std::to_string(setup.offset) + R"(,
                      "conditions": [ { "parameter": "Go", "mode": "If" } ] },
                    { "from": "To", "to": "Next", "conditions": [ { "parameter": "Next", "mode": "If" } ] },
                    { "from": "Any State", "to": "Jumped",
                      "conditions": [ { "parameter": "Jump", "mode": "If" } ] } ] } ] })",
                                                      error);
        EXPECT_NE(controller, nullptr) << error;
        rig = MakeRig();
        GameObject* target = GameObject::Create("Target", &rig.object->transform());
        fast = target->AddComponent<animtest::FastTarget>();
        slow = target->AddComponent<animtest::SlowTarget>();
        slow->alpha = kSlowStart;
        rig.animator->controller = controller.get();
        rig.animator->speed = setup.animatorSpeed;
        world.Step(2);
    }

    testkit::TestWorld world;
    std::unique_ptr<AnimatorController> controller;
    animtest::Rig rig;
    animtest::FastTarget* fast = nullptr;
    animtest::SlowTarget* slow = nullptr;
};

} // namespace

TEST(AnimatorCrossFade, EachPropertyBlendsLinearlyFromTheSourceToTheDestinationOverTheDuration) {
    struct Case {
        const char* name;
        FadeSetup setup;
    };
    const Case cases[] = {
        {"one second at speed 1", {1.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
        {"the states' own speeds and an offset", {0.5f, 0.25f, 2.0f, 0.5f, 1.0f}},
        {"a duration that ends inside a frame", {0.3f, 0.0f, 1.0f, 1.0f, 1.0f}},
        {"the animator's speed drives the fade's clock", {1.0f, 0.0f, 1.0f, 1.0f, 2.0f}},
        {"no duration switches at once", {0.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FadeSetup& s = c.setup;
        FadeRig f(s);
        const float start = 2.0f * static_cast<float>(kFrame) * s.animatorSpeed * s.fromSpeed; // From's time
        ASSERT_NEAR(f.fast->alpha, start, 1e-5f);
        ASSERT_NEAR(f.fast->inner.value, 10.0f * start, 1e-5f);
        f.rig.animator->SetTrigger("Go");
        for (int frame = 1; frame <= 8; ++frame) {
            f.world.Step();
            const float elapsed = static_cast<float>(frame * kFrame) * s.animatorSpeed;
            const bool fading = elapsed < s.duration - 1e-6f;
            const float w = fading ? elapsed / s.duration : 1.0f;
            const float fromTime = std::min(start + elapsed * s.fromSpeed, 2.0f);
            const float toTime = std::min(2.0f * s.offset + elapsed * s.toSpeed, 2.0f);
            const float fromAlpha = fromTime;
            const float toAlpha = 100.0f + 10.0f * toTime;
            const float toSlow = 50.0f + 10.0f * toTime;
            SCOPED_TRACE("frame " + std::to_string(frame) + ", weight " + std::to_string(w));
            EXPECT_EQ(f.rig.State(), "To") << "the destination is reported from the fade's first frame";
            EXPECT_EQ(f.rig.animator->IsInTransition(0), fading);
            EXPECT_NEAR(f.fast->alpha, fromAlpha + (toAlpha - fromAlpha) * w, 1e-3f) << "in both clips";
            // From only: from its clip to where it stood when the fade began, and left there.
            EXPECT_NEAR(f.fast->inner.value, 10.0f * fromTime + (10.0f * start - 10.0f * fromTime) * w,
                        1e-3f);
            // To only, through the serialised fields: from where it stood to the clip.
            EXPECT_NEAR(f.slow->alpha, kSlowStart + (toSlow - kSlowStart) * w, 1e-3f);
        }
    }
    // The plain numbers of the first case, half way through: alpha between 1 (From at 1 s) and
    // 105 (To at 0.5 s); then To's own value once the second is over.
    FadeRig f({});
    f.rig.animator->SetTrigger("Go");
    f.world.Step(2);
    EXPECT_NEAR(f.fast->alpha, 53.0f, 1e-4f);
    EXPECT_NEAR(f.slow->alpha, 30.0f, 1e-4f);
    f.world.Step(2);
    EXPECT_NEAR(f.fast->alpha, 110.0f, 1e-4f);
    EXPECT_NEAR(f.slow->alpha, 60.0f, 1e-4f);
    EXPECT_NEAR(f.fast->inner.value, 5.0f, 1e-4f);
    EXPECT_EQ(f.world.logs().Count(LogLevel::Warning), 0);
}

TEST(AnimatorCrossFade, TheSourcesEventsFireWhileItFadesAndNeverAfterTheFadesEnd) {
    // From is at 0.5 s when the fade begins, so it plays on to 0.5 s + the duration.
    struct Case {
        const char* name;
        float duration;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // The fade ends at 0.8 s inside the frame that takes From to 1.0 s: Value:2 at 0.85 s is after it.
        {"a fade that ends inside a frame", 0.3f, {"Value:1", "Ping"}},
        {"one second", 1.0f, {"Value:1", "Value:2", "Ping"}},
        {"as long as the rest of the source", 1.5f, {"Value:1", "Value:2", "Ping", "Value:3"}},
        {"no duration", 0.0f, {"Ping"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FadeSetup setup;
        setup.duration = c.duration;
        FadeRig f(setup);
        ASSERT_TRUE(animtest::calls.Get().empty());
        f.rig.animator->SetTrigger("Go");
        f.world.RunFor(3.0);
        std::vector<std::string> seen;
        for (const animtest::Call& call : animtest::calls.Get()) {
            seen.push_back(call.method);
            EXPECT_EQ(call.state, "To") << call.method;
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(AnimatorCrossFade, TransitionsWaitForTheFadesEndAndKeepTheirTriggers) {
    struct Case {
        const char* trigger;
        const char* state; // where the trigger leads once the fade is over
    };
    const Case cases[] = {{"Next", "Next"}, {"Jump", "Jumped"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        FadeRig f({}); // one second: four frames
        f.rig.animator->SetTrigger("Go");
        f.world.Step();
        ASSERT_TRUE(f.rig.animator->IsInTransition(0));
        f.rig.animator->SetTrigger(c.trigger);
        std::vector<std::string> seen; // the state each frame, "+" while fading
        for (int frame = 0; frame < 4; ++frame) {
            f.world.Step();
            seen.push_back(f.rig.State() + (f.rig.animator->IsInTransition(0) ? "+" : ""));
        }
        // The fade ends in its fourth frame; the next frame's transitions take the trigger.
        EXPECT_EQ(seen, (std::vector<std::string>{"To+", "To+", "To", c.state}));
        f.world.Step(3);
        EXPECT_EQ(f.rig.State(), c.state);
        EXPECT_NEAR(f.rig.Normalized(), 4.0f * static_cast<float>(kFrame), 1e-5f)
            << "the trigger was consumed once, not kept re-entering the state";
    }
}

TEST(AnimatorCrossFade, PlayDuringAFadeJumpsAtOnce) {
    FadeRig f({});
    f.rig.animator->SetTrigger("Go");
    f.world.Step(2); // half way
    ASSERT_TRUE(f.rig.animator->IsInTransition(0));
    ASSERT_NEAR(f.slow->alpha, 30.0f, 1e-4f);

    f.rig.animator->Play("From", 0, 0.5f);
    EXPECT_FALSE(f.rig.animator->IsInTransition(0));
    EXPECT_EQ(f.rig.State(), "From");
    EXPECT_FLOAT_EQ(f.rig.Normalized(), 0.5f);
    f.world.Step();
    // From alone at 1.25 s; To's property stays where the fade left it.
    EXPECT_NEAR(f.fast->alpha, 1.25f, 1e-5f);
    EXPECT_NEAR(f.fast->inner.value, 12.5f, 1e-5f);
    EXPECT_NEAR(f.slow->alpha, 30.0f, 1e-4f);
    EXPECT_FALSE(f.rig.animator->IsInTransition(0));
    f.world.Step(4);
    EXPECT_EQ(f.rig.State(), "From");
    EXPECT_NEAR(f.fast->alpha, 2.0f, 1e-5f);
}
