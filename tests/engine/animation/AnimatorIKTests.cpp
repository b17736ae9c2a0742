/*
 * Checks that IK goals can be written only while OnAnimatorIK runs, and that they remain readable
 * from outside afterwards. A HandReacher on the animator's object supplies the target and turn,
 * and records the layer of each call it gets, so its list shows both which layers ran the pass and
 * how often. The test goes through one world in order, and later expectations build on the earlier
 * counts.
 */
#include <gtest/gtest.h>

#include "tests/engine/animation/AnimationTestRig.h"

using namespace engine;
using animtest::Content;
using animtest::MakeRig;

TEST(AnimatorIK, GoalsAreSetOnlyInOnAnimatorIKOfTheLayersWithAnIKPassAndStayReadable) {
    testkit::TestWorld t(Content());
    auto rig = MakeRig("AnimTest/Hands", "Player");
    rig.animator->isHuman = true;
    auto* reacher = rig.object->AddComponent<animtest::HandReacher>();

    // Neither write comes from inside the pass, so each one warns and leaves its goal at zero.
    rig.animator->SetIKPosition(AvatarIKGoal::RightHand, {9.0f, 9.0f, 9.0f});
    rig.animator->SetIKPositionWeight(AvatarIKGoal::LeftHand, 1.0f);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "works only inside OnAnimatorIK"), 2);
    EXPECT_EQ(rig.animator->GetIKPosition(AvatarIKGoal::RightHand), glm::vec3(0.0f)) << "ignored";
    EXPECT_FLOAT_EQ(rig.animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f);

    t.Step();
    EXPECT_EQ(reacher->layers, (std::vector<int>{1})) << "only the layer with the IK pass";
    EXPECT_EQ(rig.animator->GetIKPosition(AvatarIKGoal::RightHand), reacher->target);
    EXPECT_EQ(rig.animator->GetIKRotation(AvatarIKGoal::RightHand), reacher->turn);
    EXPECT_FLOAT_EQ(rig.animator->GetIKPositionWeight(AvatarIKGoal::RightHand), 1.0f);
    EXPECT_FLOAT_EQ(rig.animator->GetIKRotationWeight(AvatarIKGoal::RightHand), 0.5f);
    EXPECT_FLOAT_EQ(rig.animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 2) << "no warning from inside the pass";

    reacher->target = {4.0f, 5.0f, 6.0f};
    // The list keeps growing: one entry from the first step and two from here.
    t.Step(2);
    EXPECT_EQ(reacher->layers, (std::vector<int>{1, 1, 1})) << "once per frame";
    EXPECT_EQ(rig.animator->GetIKPosition(AvatarIKGoal::RightHand), reacher->target);

    // A disabled behaviour gets no IK call; a non-humanoid has no IK pass at all.
    reacher->SetEnabled(false);
    t.Step();
    EXPECT_EQ(reacher->layers.size(), 3u);
    reacher->SetEnabled(true);
    rig.animator->isHuman = false;
    // Two frames pass as a non-humanoid, yet a single warning is expected.
    t.Step(2);
    EXPECT_EQ(reacher->layers.size(), 3u);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "not a humanoid"), 1);
}
