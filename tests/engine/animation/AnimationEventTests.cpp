/*
 * Checks when clip events fire, which components receive them, and what happens when a receiver
 * destroys its own object. Each test plays a state, steps the world, then reads the shared call
 * log that the probes append to. The log belongs to the current TestWorld, so each new world
 * starts with an empty one. The last test runs a whole fader prefab on unscaled time and ties its
 * event to the overlay's colour.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/data/Instantiate.h"
#include "tests/engine/animation/AnimationTestRig.h"

using namespace engine;
using animtest::CallsOf;
using animtest::Content;
using animtest::MakeRig;

TEST(AnimationEvents, ALoopingClipFiresItsEventOncePerPassEvenWhenAFrameSpansSeveralPasses) {
    // Frames of 1/16 s over a 0.25 s loop with its event at 0.125 s.
    testkit::TestWorld t(Content(1.0 / 16.0));
    auto rig = MakeRig();
    rig.animator->Play("Looping");
    // Eight frames of 1/16 s make 0.5 s, which is two passes of the 0.25 s loop.
    t.Step(8); // two passes
    EXPECT_EQ(CallsOf("Ping").size(), 2u);
    rig.animator->speed = 20.0f; // one frame is now 1.25 s of clip: five passes
    t.Step();
    // The long frame covers 20/16 = 1.25 s of clip, adding five calls to the earlier two. Firing
    // once per frame would give 3.
    EXPECT_EQ(CallsOf("Ping").size(), 7u);
    for (const auto& call : CallsOf("Ping")) {
        EXPECT_EQ(call.state, "Looping");
    }
}

TEST(AnimationEvents, AnEventAtTheEndOfAClipFiresOnceAndNotAgainWhileTheStateStays) {
    testkit::TestWorld t(Content(0.1));
    auto rig = MakeRig("AnimTest/Fader", "Fader");
    rig.animator->SetTrigger("FadeOut");
    // The fade lasts 0.4 s, so 2 s runs to about five clip lengths and gives a repeated event
    // ample chance to show.
    t.RunFor(2.0);
    ASSERT_EQ(CallsOf("OnFadeCompleted").size(), 1u);
    EXPECT_EQ(rig.State(), "FadeOut");
    EXPECT_GT(rig.Normalized(), 4.0f) << "the state stays past its clip's end";
}

TEST(AnimationEvents, EveryComponentWithTheMethodReceivesItAndAMissingReceiverWarnsOncePerName) {
    testkit::TestWorld t(Content(1.0 / 16.0));
    auto rig = MakeRig();
    rig.object->AddComponent<animtest::OtherProbe>();
    rig.object->AddComponent<animtest::SlowTarget>(); // no methods at all
    rig.animator->Play("Orphan");                     // "Nobody" then "Ping" on each pass of 0.25 s
    t.Step(12);                                       // three passes
    std::vector<std::string> pings;
    for (const auto& call : CallsOf("Ping")) {
        pings.push_back(call.label);
    }
    // Each pass reaches both receivers before the next pass begins, with the probe ahead of the
    // component added after it.
    EXPECT_EQ(pings, (std::vector<std::string>{"Rig", "other", "Rig", "other", "Rig", "other"}));
    // "Nobody" comes up in all three passes but is reported once.
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "'Nobody' has no receiver"), 1);
}

TEST(AnimationEvents, AReceiverThatDestroysTheAnimatorsObjectEndsItsEventsSafely) {
    for (bool immediately : {false, true}) {
        SCOPED_TRACE(immediately ? "DestroyImmediate" : "Destroy");
        testkit::TestWorld t(Content());
        auto doomed = MakeRig("AnimTest/Test", "Doomed");
        // Set before playback because KillObject reads it when the event arrives.
        doomed.probe->KillNow = immediately;
        auto survivor = MakeRig("AnimTest/Test", "Survivor");
        // A Ref turns false once its object is destroyed, which the plain pointers in the rig
        // cannot show; those must not be used after the run.
        Ref<Animator> doomedAnimator = doomed.animator;
        doomed.animator->Play("Kill");      // "KillObject" then "Ping", both at 0.1 s
        survivor.animator->Play("Looping"); // "Ping" at 0.125 s
        // Long enough for the events at 0.1 s and 0.125 s, but short of the survivor's next Ping
        // at 0.375 s.
        t.RunFor(0.2);
        EXPECT_FALSE(doomedAnimator) << "the object is gone by the end of the frame";
        std::vector<std::string> seen;
        for (const auto& call : animtest::calls.Get()) {
            seen.push_back(call.label + ":" + call.method);
        }
        // The doomed object's Ping at the same time never came; the pass went on for the others.
        EXPECT_EQ(seen, (std::vector<std::string>{"Doomed:KillObject", "Survivor:Ping"}));
        EXPECT_EQ(GameObject::Find("Doomed"), nullptr);
        EXPECT_EQ(t.logs().Count(LogLevel::Warning), 0) << "nothing was sent to the dying object";
    }
}

TEST(AnimationEvents, AFaderPrefabFadesOverAPausedGameAndReportsTheCoveredScreen) {
    testkit::TestWorld t(Content());
    GameObject* prefab = Resources::Load<GameObject>("AnimTest/Fader");
    ASSERT_NE(prefab, nullptr);
    GameObject* fader = Instantiate(*prefab);
    auto* animator = fader->GetComponentInChildren<Animator>();
    auto* overlay = fader->transform().Find("Overlay")->gameObject().GetComponent<animtest::SlowTarget>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(animator->updateMode, AnimatorUpdateMode::UnscaledTime);
    // Scaled time stands still from here, so the fade can only advance on the unscaled clock.
    Time::SetTimeScale(0.0f);
    t.Step();

    animator->SetTrigger("FadeOut");
    const double start = Time::unscaledTime();
    ASSERT_TRUE(t.RunUntil([&] {
        EXPECT_LE(overlay->color.a, 1.0f);
        return !CallsOf("OnFadeCompleted").empty();
    }));
    // Events are seen at frame boundaries, so the fade's 0.4 s may be off by up to one frame.
    EXPECT_NEAR(Time::unscaledTime() - start, 0.4, 1.0 / 60.0 + 1e-6);
    // The probe samples the overlay's alpha inside the event call, so this holds only if the
    // frame's curve values are written before its events are sent. A probe with nothing to watch
    // would have logged -1.
    EXPECT_FLOAT_EQ(CallsOf("OnFadeCompleted")[0].watched, 1.0f)
        << "the screen is covered when the event comes";

    // A second fade-out request while covered starts the fade again and reports once more.
    animator->SetTrigger("FadeOut");
    // Outlasts the 0.4 s fade, leaving room for exactly one more report.
    t.RunFor(0.5);
    EXPECT_EQ(CallsOf("OnFadeCompleted").size(), 2u);

    animator->SetTrigger("FadeIn");
    // One frame is enough for the trigger to take effect; checking later could miss FadeIn, which
    // moves on to Clear by itself.
    t.Step();
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "FadeIn");
    t.RunFor(0.5);
    EXPECT_FLOAT_EQ(overlay->color.a, 0.0f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Clear");
    EXPECT_EQ(CallsOf("OnFadeCompleted").size(), 2u);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 0);
}
