/*
 * Checks keyframe evaluation on a bare curve, then clips writing through an Animator into
 * components on its own object and on objects below it. The clip tests build a rig, start a state
 * and step the world in 0.25 s frames, comparing live fields with values computed from the clip's
 * keys. They cover float fields reached by pointer, a double reached through serialised fields,
 * curves that cannot bind, and a target destroyed in mid-clip.
 */
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/animation/AnimatedPropertyTable.h"
#include "engine/animation/AnimationCurve.h"
#include "tests/engine/animation/AnimationTestRig.h"

using namespace engine;
using animtest::Content;
using animtest::MakeRig;

TEST(AnimationCurves, KeysInterpolateLinearlyAndHoldBeyondTheEnds) {
    // The keys are out of order on purpose, so the constructor has to sort them by time. The two
    // keys at 2 s form a step: their listed order must survive the sort, so that the value is 10
    // just before 2 s and -5 from 2 s on.
    const AnimationCurve curve({{1.0f, 10.0f}, {0.0f, 0.0f}, {2.0f, 10.0f}, {2.0f, -5.0f}, {3.0f, -5.0f}});
    struct Case {
        float time;
        float value;
    };
    // At 0.25 the value lies a quarter of the way from 0 to 10, hence 2.5. Times before the first
    // key or after the last take that key's value, so -1 gives 0 and 9 gives -5.
    const Case cases[] = {{-1.0f, 0.0f},   {0.0f, 0.0f},  {0.25f, 2.5f}, {1.0f, 10.0f}, {1.5f, 10.0f},
                          {1.999f, 10.0f}, {2.0f, -5.0f}, {2.5f, -5.0f}, {9.0f, -5.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(curve.Evaluate(c.time), c.value, 1e-4f) << "at " << c.time;
    }
    // A curve without keys evaluates to zero.
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(1.0f), 0.0f);
}

TEST(AnimationCurves, AClipDrivesFloatFieldsOfOtherComponentsBelowTheAnimator) {
    // Frames of 0.25 s through the 2 s "Curves" clip; each property against its keys.
    testkit::TestWorld t(Content(0.25));
    auto rig = MakeRig();
    GameObject* target = GameObject::Create("Target", &rig.object->transform());
    GameObject* child = GameObject::Create("Child", &target->transform());
    auto* fast = target->AddComponent<animtest::FastTarget>();
    auto* slow = target->AddComponent<animtest::SlowTarget>();
    // A value other than the default 0, so that a curve wrongly resetting the field would show.
    slow->count = 1;

    // Rises to 1 at 1 s, then falls at half that rate: 0.75 at 1.5 s and 0.5 at 2 s. Both alpha
    // fields follow it, so the two binding routes must agree.
    const auto piecewise = [](float s) { return s <= 1.0f ? s : 1.0f - 0.5f * (s - 1.0f); };
    struct Property {
        const char* name;
        std::function<float()> read;
        std::function<float(float)> expected;
    };
    // Getters read the live objects after each frame. The child is switched off from 1 s, yet its
    // position is still expected to climb from 0 to 4 by 2 s, so an inactive target must keep
    // receiving values.
    const Property properties[] = {
        {"FastTarget.alpha (by pointer)", [&] { return fast->alpha; }, piecewise},
        {"FastTarget.m_Color.a", [&] { return fast->color.a; }, [](float s) { return s / 2.0f; }},
        {"FastTarget.inner.value", [&] { return fast->inner.value; },
         [](float s) { return 10.0f + 10.0f * std::clamp(s - 0.5f, 0.0f, 1.0f); }},
        {"SlowTarget.alpha (through the registry)", [&] { return slow->alpha; }, piecewise},
        {"SlowTarget.m_Color.g", [&] { return slow->color.g; }, [](float s) { return 1.0f - s / 2.0f; }},
        {"SlowTarget.color.r stays", [&] { return slow->color.r; }, [](float) { return 1.0f; }},
        {"Transform.m_LocalPosition.y of Target/Child", [&] { return child->transform().localPosition.y; },
         [](float s) { return -4.0f + 4.0f * s; }},
        {"GameObject.m_IsActive of Target/Child", [&] { return child->activeSelf() ? 1.0f : 0.0f; },
         [](float s) { return s < 1.0f ? 1.0f : 0.0f; }},
    };
    rig.animator->Play("Curves");
    // The first step already shows the clip at 0.25 s. Ten frames reach 2.5 s, so the last two
    // check that the end values hold.
    for (int frame = 1; frame <= 10; ++frame) {
        t.Step();
        // Caps the expected time at the clip's 2 s.
        const float s = std::min(0.25f * static_cast<float>(frame), 2.0f);
        for (const Property& p : properties) {
            EXPECT_NEAR(p.read(), p.expected(s), 1e-5f) << p.name << " at " << s << " s";
        }
    }
    EXPECT_EQ(slow->count, 1) << "an int field is not animated";
    // The two curves that cannot bind say so once, and the others work regardless.
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "cannot animate NoSuchType.alpha"), 1);
    // The count is 1 after ten frames, so a failed binding must not be reported again on every
    // frame.
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "cannot animate SlowTarget.count"), 1);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 2);
}

TEST(AnimationCurves, RegisteredComponentsAnimateByPointerAndOtherNumbersThroughTheirFields) {
    testkit::TestWorld t(Content(0.25));
    auto rig = MakeRig();
    auto* wide = rig.object->AddComponent<animtest::WideTarget>();
    auto* slow = rig.object->AddComponent<animtest::SlowTarget>();
    const AnimatedPropertyTable::FindFloat find = AnimatedPropertyTable::Get().Find(*slow);
    ASSERT_NE(find, nullptr) << "every registered component has a finder";
    // Comparing addresses proves that the finder returns the component's own member, not a copy,
    // and that "m_Color.b" leads to the field called color.
    EXPECT_EQ(find(*slow, "m_Color.b"), &slow->color.b);
    EXPECT_EQ(find(*slow, "count"), nullptr) << "an int is no float";

    std::string error;
    auto controller = AnimatorController::FromJsonText(
        R"({ "layers": [ { "defaultState": "Wide", "states": [ { "name": "Wide", "clip": "AnimTest/Wide" } ] } ] })",
        error);
    ASSERT_NE(controller, nullptr) << error;
    // Replaces the controller that MakeRig assigned. The local variable still owns this one, so it
    // has to outlive the steps below.
    rig.animator->controller = controller.get();
    // There is no Play call, so this also relies on the default state starting by itself.
    t.Step(4); // 1 s into the clip
    EXPECT_NEAR(wide->level, 1.0, 1e-5) << "a double, through the serialised fields";
    EXPECT_NEAR(wide->gain, 20.0f, 1e-4f) << "a float, by pointer";
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 0);
}

TEST(AnimationCurves, ADestroyedTargetIsLeftAloneWhileTheClipPlaysOn) {
    testkit::TestWorld t(Content(0.25));
    auto rig = MakeRig();
    GameObject* target = GameObject::Create("Target", &rig.object->transform());
    target->AddComponent<animtest::FastTarget>();
    target->AddComponent<animtest::SlowTarget>();
    GameObject::Create("Child", &target->transform());
    rig.animator->Play("Curves");
    // Lets the clip write to the target once before it is destroyed, so the loss happens during
    // playback.
    t.Step();
    Object::DestroyImmediate(target);
    t.Step(3);
    EXPECT_EQ(rig.State(), "Curves");
    // One frame before the loss and three after make 1 s of the 2 s clip, so the lost target
    // neither stopped nor delayed the state.
    EXPECT_NEAR(rig.Normalized(), 0.5f, 1e-5f);
}
