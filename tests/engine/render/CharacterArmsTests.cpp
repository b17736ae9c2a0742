// The box character's arms: two bones that keep their lengths and reach for the hand IK goals by
// the goals' weights, from the hanging pose.
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "engine/render/CharacterArms.h"

using engine::ArmBones;
using engine::CharacterArmLayout;
using engine::HandGoal;

namespace {

constexpr float kUpper = CharacterArmLayout::kUpperLength;
constexpr float kFore = CharacterArmLayout::kForeLength;

// Bounds the distance between the points rather than each coordinate, so one tolerance covers
// errors in all directions. `what` names the table row in the failure message.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, const char* what) {
    EXPECT_LT(glm::length(a - b), 1e-4f) << what << ": (" << a.x << ", " << a.y << ", " << a.z
                                         << ") against (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// A solver could put the hand on the target by stretching a bone, and checking the hand alone
// would miss that. Both bones are therefore measured along with it.
void ExpectBoneLengths(const ArmBones& arm, const char* what) {
    EXPECT_NEAR(glm::length(arm.elbow - arm.shoulder), kUpper, 1e-4f) << what;
    EXPECT_NEAR(glm::length(arm.hand - arm.elbow), kFore, 1e-4f) << what;
}

} // namespace

TEST(CharacterArms, TwoBonesReachWhatIsInReachAndPointAtWhatIsNot) {
    const glm::vec3 shoulder{0.4f, 1.45f, 0.0f};
    const glm::vec3 back{0.0f, 0.0f, -1.0f};
    struct Case {
        const char* what;
        glm::vec3 target;
        glm::vec3 hand; // where the hand must end
    };
    // The rows cover a bent arm, the limit at which the arm is exactly straight, a target 3 units
    // ahead that the hand can only point at, and one 0.3 above the shoulder that needs a sharp
    // bend. Past its reach, the hand stops at kUpper + kFore along the line to the target.
    const Case cases[] = {
        {"in front, bent", {0.3f, 1.15f, 0.5f}, {0.3f, 1.15f, 0.5f}},
        {"straight down at full reach",
         {0.4f, 1.45f - kUpper - kFore, 0.0f},
         {0.4f, 1.45f - kUpper - kFore, 0.0f}},
        {"out of reach ahead", {0.4f, 1.45f, 3.0f}, {0.4f, 1.45f, kUpper + kFore}},
        {"overhead, close", {0.4f, 1.75f, 0.0f}, {0.4f, 1.75f, 0.0f}},
    };
    for (const Case& c : cases) {
        const ArmBones arm = engine::SolveTwoBoneArm(shoulder, c.target, kUpper, kFore, back);
        ExpectNear(arm.shoulder, shoulder, c.what);
        ExpectNear(arm.hand, c.hand, c.what);
        ExpectBoneLengths(arm, c.what);
    }
    // A bent arm bends towards the hint: backwards here, and forwards with the opposite hint.
    const glm::vec3 front{0.4f, 1.2f, 0.3f};
    // The shoulder is at z = 0 and the hand at z = 0.3, so 0.15 is half way. The same target with
    // opposite hints must put the elbow on opposite sides of it.
    EXPECT_LT(engine::SolveTwoBoneArm(shoulder, front, kUpper, kFore, back).elbow.z, 0.15f);
    EXPECT_GT(engine::SolveTwoBoneArm(shoulder, front, kUpper, kFore, -back).elbow.z, 0.15f);
}

TEST(CharacterArms, TheGoalWeightBlendsTheHandFromTheHangingPose) {
    // A character standing at (5, 0, 2), turned to face +x, the goals in the world.
    const glm::mat4 model = glm::rotate(glm::translate(glm::mat4(1.0f), {5.0f, 0.0f, 2.0f}),
                                        glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // The fourth component of 1 makes the translation apply. For example, the right goal (0.3,
    // 1.15, 0.5) turns to (0.5, 1.15, -0.3) and ends up at (5.5, 1.15, 1.7).
    const auto world = [&](const glm::vec3& local) { return glm::vec3(model * glm::vec4(local, 1.0f)); };
    const glm::vec3 carryL{-0.3f, 1.15f, 0.5f};
    const glm::vec3 carryR{0.3f, 1.15f, 0.5f};
    struct Case {
        float weight;
        const char* what;
    };
    for (const Case& c : {Case{0.0f, "weight 0: hanging"}, Case{0.5f, "weight 0.5: half way"},
                          Case{1.0f, "weight 1: on the goal"}}) {
        // Goals go in as world positions, but the arms come back in the character's own space, so
        // the checks below compare with the untransformed carry points. Index 0 is the left arm,
        // index 1 the right.
        const auto arms = engine::PoseCharacterArms(model, HandGoal{world(carryL), c.weight},
                                                    HandGoal{world(carryR), c.weight});
        const glm::vec3 hangL = CharacterArmLayout::HangingHand(-1.0f);
        const glm::vec3 hangR = CharacterArmLayout::HangingHand(1.0f);
        // The hand moves in a straight line between the two poses: weight 0 gives the hanging
        // hand, 0.5 the midpoint and 1 the goal. The elbow cannot be blended in the same way, as
        // that would shorten the bones, so their lengths are checked at each weight.
        ExpectNear(arms[0].hand, hangL + (carryL - hangL) * c.weight, c.what);
        ExpectNear(arms[1].hand, hangR + (carryR - hangR) * c.weight, c.what);
        ExpectNear(arms[0].shoulder, CharacterArmLayout::Shoulder(-1.0f), c.what);
        ExpectBoneLengths(arms[0], c.what);
        ExpectBoneLengths(arms[1], c.what);
    }
}

TEST(CharacterArms, ABoneBoxSpansItsBone) {
    // A slanted bone, parallel to no axis, so the box has to be really rotated for its ends to
    // fit.
    const glm::vec3 from{0.4f, 1.45f, 0.0f};
    const glm::vec3 to{0.3f, 1.2f, 0.3f};
    const glm::mat4 box = engine::BoneBox(from, to, 0.16f);
    // The unit box's end faces' centres land on the bone's ends, its sides are the thickness apart.
    ExpectNear(glm::vec3(box * glm::vec4(0.0f, -0.5f, 0.0f, 1.0f)), from, "start");
    ExpectNear(glm::vec3(box * glm::vec4(0.0f, 0.5f, 0.0f, 1.0f)), to, "end");
    // Columns 0 and 2 are what the unit box's x and z edges become, so their lengths are the
    // thickness. Column 1 runs along the bone and is covered by the two end points.
    EXPECT_NEAR(glm::length(glm::vec3(box[0])), 0.16f, 1e-5f);
    EXPECT_NEAR(glm::length(glm::vec3(box[2])), 0.16f, 1e-5f);
    EXPECT_GT(glm::determinant(glm::mat3(box)), 0.0f) << "not mirrored: the lighting's normals stay outward";
}
