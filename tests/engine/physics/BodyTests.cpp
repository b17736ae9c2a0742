// Rigid bodies: falling and resting, switching between kinematic and dynamic, bodies added and
// removed at run time, colliders under moving parents, forces, sweeping and interpolation.
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

using namespace engine;
using physicstest::MakeBody;
using physicstest::MakeBox;

namespace {

// Reads the transform, which for an interpolated body differs from the simulated position that
// body.position() gives.
float Height(const Rigidbody& body) {
    return body.transform().position().y;
}

// The ground: a static 20 x 1 x 20 box whose top is at y = 0.
void MakeGround() {
    MakeBox("Ground", {0, -0.5f, 0}, {20, 1, 20});
}

TEST(Bodies, ADroppedBoxFallsUnderGravityAndComesToRestOnTheGround) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeGround();
    Rigidbody* box = MakeBody("Box", {0, 5, 0}, {1, 1, 1});
    // 25 steps of 0.02 s make half a second. The formula below gives a drop of 9.81 * 0.0004 * 325
    // = 1.275, so a height of about 3.725; the exact parabola would give a drop of 1.226, which is
    // outside the tolerance.
    t.Step(25);
    // Bullet's integrator after n steps of dt: y0 - g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(Height(*box), 5.0f - 9.81f * 0.0004f * 25 * 26 / 2, 0.01f);
    EXPECT_NEAR(box->velocity().y, -9.81f * 0.5f, 0.01f);

    t.RunFor(3.0);
    // The transform is at the box's centre, so resting on y = 0 means half the side, 0.5.
    EXPECT_NEAR(Height(*box), 0.5f, 0.02f) << "its bottom face on the ground's top";
    EXPECT_LT(glm::length(box->velocity()), 0.01f);
    // The absolute value also accepts a box that ended upside down, which is just as flat.
    EXPECT_NEAR(std::abs(glm::dot(box->transform().up(), glm::vec3(0, 1, 0))), 1.0f, 1e-3f) << "lands flat";
    ASSERT_TRUE(t.RunUntil([&] { return box->IsSleeping(); }, 5.0));
    const glm::vec3 rest = box->transform().position();
    t.RunFor(1.0);
    // Exact equality on purpose: even a tiny drift during the extra second would fail.
    EXPECT_EQ(box->transform().position(), rest) << "a sleeping body does not move";
}

TEST(Bodies, AScaledBoxRestsOnItsScaledSize) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeGround();
    Rigidbody* box = MakeBody("Box", {0, 4, 0}, {1, 1, 1});
    // The scale is changed after the collider is made. The height becomes 1 * 0.5, so the centre
    // should rest at 0.25; an ignored scale would leave it at 0.5.
    box->transform().localScale = {2, 0.5f, 2};
    t.RunFor(3.0);
    EXPECT_NEAR(Height(*box), 0.25f, 0.02f);
}

TEST(Bodies, ABodyOfSeveralChildBoxesRestsOnItsLowestPart) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeGround();
    GameObject* cart = GameObject::Create("Cart");
    cart->transform().SetPosition({0, 5, 0});
    // The body is added before it has any collider; the two child boxes made next have to join it
    // as parts of one shape.
    auto* body = cart->AddComponent<Rigidbody>();
    MakeBox("Top", {0, 5, 0}, {2, 1, 2}, false, &cart->transform());
    // Positions are in world space. The leg's bottom is at 4 - 0.5 = 3.5, which is 1.5 below the
    // cart's origin at 5, and that is the height at which the cart should come to rest.
    MakeBox("Leg", {0, 4, 0}, {1, 1, 1}, false, &cart->transform());
    t.RunFor(4.0);
    EXPECT_NEAR(Height(*body), 1.5f, 0.03f) << "the leg (one below the cart's origin) stands on the ground";
    EXPECT_NEAR(GameObject::Find("Cart/Leg")->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(std::abs(glm::dot(cart->transform().up(), glm::vec3(0, 1, 0))), 1.0f, 1e-3f);
}

TEST(Bodies, AHeldKinematicBodyFollowsItsTransformAndFallsWhenLetGo) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeGround();
    Rigidbody* parcel = MakeBody("Parcel", {0, 3, 0}, {1, 1, 1}, true);
    t.RunFor(1.0);
    EXPECT_FLOAT_EQ(Height(*parcel), 3.0f) << "kinematic: no gravity";
    // While the body is kinematic the transform leads: one step must carry the new pose into the
    // simulation without changing it.
    parcel->transform().SetPosition({2, 2, 0});
    t.Step();
    EXPECT_EQ(parcel->transform().position(), glm::vec3(2, 2, 0));
    EXPECT_EQ(parcel->position(), glm::vec3(2, 2, 0)) << "the body went where the transform says";

    parcel->isKinematic = false;
    // Ten steps drop it by 9.81 * 0.0004 * 55 = 0.216, from 2 to about 1.78.
    t.Step(10);
    EXPECT_LT(Height(*parcel), 1.9f) << "dropped, it falls";
    t.RunFor(3.0);
    EXPECT_NEAR(Height(*parcel), 0.5f, 0.02f);
    // The jump from x = 0 to x = 2 within one step would be 100 units per second if it were kept
    // as velocity. An unchanged x shows that the parcel was let go at rest.
    EXPECT_NEAR(parcel->transform().position().x, 2.0f, 0.01f);

    parcel->isKinematic = true; // picked up again
    // The same body must obey its transform again, with no fall and no speed left over from its
    // dynamic time.
    parcel->transform().SetPosition({0, 4, 0});
    t.RunFor(1.0);
    EXPECT_EQ(parcel->transform().position(), glm::vec3(0, 4, 0));
}

TEST(Bodies, ABodyRemovedAndAddedAgainLeavesAndRejoinsTheSimulation) {
    // A carried object loses its body and gets a fresh one when it is put down.
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeGround();
    Rigidbody* body = MakeBody("Parcel", {0, 4, 0}, {1, 1, 1});
    GameObject& parcel = body->gameObject();
    t.Step(10);
    Object::Destroy(body);
    t.Step();
    // Read after the step that follows Destroy, so that whatever happens in that frame does not
    // count as movement.
    const float held = parcel.transform().position().y;
    t.RunFor(1.0);
    EXPECT_EQ(parcel.transform().position().y, held) << "without a body it stays where it is";
    EXPECT_NE(Physics::Raycast({0, 10, 0}, {0, -1, 0}), std::nullopt) << "its collider is still there";
    // The ray comes from above, so it meets the parcel in mid-air before it could reach the
    // ground.
    EXPECT_EQ(Physics::Raycast({0, 10, 0}, {0, -1, 0})->collider.Get(), parcel.GetComponent<BoxCollider>());

    auto* fresh = parcel.AddComponent<Rigidbody>();
    // These settings are made before the new body's first step. They must not keep it from falling
    // and landing like the first one would.
    fresh->mass = 3.0f;
    fresh->drag = 0.5f;
    fresh->interpolation = RigidbodyInterpolation::Interpolate;
    fresh->collisionDetectionMode = CollisionDetectionMode::ContinuousDynamic;
    t.RunFor(3.0);
    EXPECT_NEAR(parcel.transform().position().y, 0.5f, 0.02f);
}

TEST(Bodies, SettingTheTransformOfADynamicBodyTeleportsIt) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeGround();
    Rigidbody* box = MakeBody("Box", {0, 1, 0}, {1, 1, 1});
    t.RunFor(2.0);
    // The box is at rest on the ground by now. Writing the transform has to move the body and also
    // set it falling again, which the last two checks confirm.
    box->transform().SetPosition({3, 6, 0});
    t.Step();
    EXPECT_NEAR(box->transform().position().x, 3.0f, 1e-4f);
    // One step of gravity costs only 9.81 * 0.0004 = 0.004, so the height is still just under 6.
    EXPECT_GT(Height(*box), 5.9f);
    t.RunFor(3.0);
    EXPECT_NEAR(Height(*box), 0.5f, 0.02f);
    EXPECT_NEAR(box->transform().position().x, 3.0f, 0.01f);
}

// One way of moving a parent, and where its child's collider should be found afterwards. The move
// acts on the parent alone; the child's own transform is not touched.
struct ParentCase {
    const char* name;
    // Printed as its name, so that the test's name is the same in every build.
    friend void PrintTo(const ParentCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(Transform& parent)> move;
    glm::vec3 expectedCentre; // of the child's box, which sits 2 along the parent's z
    float expectedHalfHeight;
};

class MovingParent : public ::testing::TestWithParam<ParentCase> {};

TEST_P(MovingParent, ChildCollidersFollowTheirParentsPoseAndScale) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    GameObject* parent = GameObject::Create("Parent");
    MakeBox("Child", {0, 0, 2}, {1, 1, 1}, false, &parent->transform());
    // Puts the collider into the simulation at its first place, so that the step after the move
    // has to update it and not merely add it.
    t.Step();
    GetParam().move(parent->transform());
    t.Step();
    const glm::vec3 c = GetParam().expectedCentre;
    // Cast straight down from 10 above the expected centre, so the hit height checks both the
    // centre's y and the scaled half height: for Scaled, 0 + 1.5.
    const auto hit = Physics::Raycast(c + glm::vec3(0, 10, 0), {0, -1, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.y, c.y + GetParam().expectedHalfHeight, 1e-3f);
    GameObject* child = GameObject::Find("Parent/Child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(hit->transform(), &child->transform());
    const Bounds b = child->GetComponent<BoxCollider>()->bounds();
    EXPECT_NEAR(glm::length(b.center - c), 0.0f, 1e-4f);
    // Still is left out, since its box belongs there. The scaled box is 2 deep around z = 4, so it
    // spans z = 3 to 5 and also clears the old place at z = 2.
    if (c != glm::vec3(0, 0, 2)) {
        EXPECT_FALSE(Physics::Raycast({0, 10, 2}, {0, -1, 0}).has_value()) << "nothing left at the old place";
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, MovingParent,
                         ::testing::Values(ParentCase{"Still", [](Transform&) {}, {0, 0, 2}, 0.5f},
                                           ParentCase{"Moved",
                                                      [](Transform& p) {
                                                          p.SetPosition({5, 1, 0});
                                                      },
                                                      {5, 1, 2},
                                                      0.5f},
                                           ParentCase{"Turned",
                                                      [](Transform& p) {
                                                          // A quarter turn about y carries the child's offset
                                                          // from +z to +x: (0, 0, 2) becomes (2, 0, 0).
                                                          p.SetEulerAngles({0, 90, 0});
                                                      },
                                                      {2, 0, 0},
                                                      0.5f},
                                           ParentCase{"Scaled",
                                                      [](Transform& p) {
                                                          // The scale stretches the offset as well as the box:
                                                          // z goes from 2 to 4 and the half height from 0.5 to
                                                          // 1.5.
                                                          p.localScale = {2, 3, 2};
                                                      },
                                                      {0, 0, 4},
                                                      1.5f},
                                           ParentCase{"Reparented",
                                                      [](Transform& p) {
                                                          GameObject* holder = GameObject::Create("Holder");
                                                          holder->transform().SetPosition({-4, 0, 0});
                                                          // With false the parent keeps its local pose and so
                                                          // shifts with its new holder, taking the child to x
                                                          // = -4.
                                                          p.SetParent(&holder->transform(), false);
                                                      },
                                                      {-4, 0, 2},
                                                      0.5f}),
                         [](const auto& param) { return std::string(param.param.name); });

struct PushCase {
    const char* name;
    // Printed as its name, so that the test's name is the same in every build.
    friend void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }
    ForceMode mode;
    glm::vec3 push;
    glm::vec3 velocityAfterOneStep; // of a 2 kg body without gravity
};

class Pushes : public ::testing::TestWithParam<PushCase> {};

// With gravity off and nothing to touch, the push is the only thing that can change the velocity.
TEST_P(Pushes, ForceModesChangeVelocityByTheirRule) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    Rigidbody* body = MakeBody("Box", {0, 0, 0}, {1, 1, 1});
    body->mass = 2.0f;
    body->useGravity = false;
    t.Step();
    body->AddForce(GetParam().push, GetParam().mode);
    t.Step();
    const glm::vec3 v = body->velocity();
    // The length of the difference checks all three components at once, so a push that leaks into
    // another axis fails too.
    EXPECT_NEAR(glm::length(v - GetParam().velocityAfterOneStep), 0.0f, 1e-4f)
        << v.x << ", " << v.y << ", " << v.z;
    // A force that was not cleared would act again here: the Force case would go from 1 to 2 units
    // per second.
    t.Step();
    EXPECT_NEAR(glm::length(body->velocity() - GetParam().velocityAfterOneStep), 0.0f, 1e-4f)
        << "a push lasts one step";
}

// The modes differ in whether mass and step time count. Force uses both: 100 / 2 * 0.02 = 1.
// Acceleration ignores the mass: 100 * 0.02 = 2. Impulse ignores the time: 4 / 2 = 2.
// VelocityChange ignores both, so 3 stays 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, Pushes,
    ::testing::Values(PushCase{"Force", ForceMode::Force, {100, 0, 0}, {100 / 2.0f * 0.02f, 0, 0}},
                      PushCase{"Acceleration", ForceMode::Acceleration, {100, 0, 0}, {100 * 0.02f, 0, 0}},
                      PushCase{"Impulse", ForceMode::Impulse, {0, 0, 4}, {0, 0, 2}},
                      PushCase{"VelocityChange", ForceMode::VelocityChange, {0, 3, 0}, {0, 3, 0}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Bodies, DragSlowsABodyDownByItsRule) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    Rigidbody* body = MakeBody("Box", {0, 0, 0}, {1, 1, 1});
    body->useGravity = false;
    body->drag = 2.0f;
    body->SetVelocity({10, 0, 0});
    // Fifty steps leave 10 / 1.04^50 = 1.407. Smooth exponential decay over the same second would
    // leave 1.353, so the tolerance of 0.01 tells the two rules apart.
    t.Step(50);
    // Each step keeps 1 / (1 + drag dt) of the speed.
    EXPECT_NEAR(body->velocity().x, 10.0f * std::pow(1.0f / 1.04f, 50.0f), 0.01f);
}

struct SweepCase {
    const char* name;
    // Printed as its name, so that the test's name is the same in every build.
    friend void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }
    CollisionDetectionMode mode;
    bool stopsAtTheWall;
};

class Sweeping : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Sweeping, OnlyContinuousDetectionStopsAFastSmallBoxAtAThinWall) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    // The wall reaches from x = -0.05 to 0.05. A box with half size 0.1 touches it only while its
    // centre is within 0.15 of zero.
    MakeBox("Wall", {0, 0, 0}, {0.1f, 4, 4});
    Rigidbody* bullet = MakeBody("Shot", {-5, 0, 0}, {0.2f, 0.2f, 0.2f});
    bullet->useGravity = false;
    bullet->collisionDetectionMode = GetParam().mode;
    // From -5 the step positions are -2 and then 1, and neither touches the wall.
    bullet->SetVelocity({150, 0, 0}); // 3 units per step: it would jump the wall
    t.Step(10);
    // Only the side of the wall is compared, so a box that bounces back counts as stopped just
    // like one that stays against it.
    EXPECT_EQ(bullet->transform().position().x < 0.0f, GetParam().stopsAtTheWall)
        << bullet->transform().position().x;
}

INSTANTIATE_TEST_SUITE_P(Modes, Sweeping,
                         ::testing::Values(SweepCase{"Discrete", CollisionDetectionMode::Discrete, false},
                                           SweepCase{"Continuous", CollisionDetectionMode::Continuous, true},
                                           SweepCase{"ContinuousDynamic",
                                                     CollisionDetectionMode::ContinuousDynamic, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Bodies, InterpolatedBodiesMoveEveryFrameBetweenSteps) {
    // 60 frames per second against 50 steps: some frames have no step at all.
    testkit::TestWorld::Options options = physicstest::OneStepPerFrame();
    options.frameSeconds = 1.0 / 60.0;
    testkit::TestWorld t(options);
    Rigidbody* plain = MakeBody("Plain", {0, 50, 0}, {1, 1, 1});
    // Set 5 units aside, so the two bodies fall alike and never touch.
    Rigidbody* smooth = MakeBody("Smooth", {5, 50, 0}, {1, 1, 1});
    smooth->interpolation = RigidbodyInterpolation::Interpolate;
    // Gets both bodies moving before the first heights are stored for comparison.
    t.Step(10);
    int plainStill = 0;
    int smoothStill = 0;
    float lastPlain = Height(*plain);
    float lastSmooth = Height(*smooth);
    for (int frame = 0; frame < 30; ++frame) {
        t.Step();
        // Exact equality finds the frames in which the transform was not moved at all.
        plainStill += Height(*plain) == lastPlain ? 1 : 0;
        smoothStill += Height(*smooth) == lastSmooth ? 1 : 0;
        EXPECT_LE(Height(*smooth), lastSmooth);
        // Both fall, so the one that trails is the higher one; being lower would mean it ran ahead
        // of the simulation.
        EXPECT_GE(Height(*smooth), Height(*plain) - 1e-4f) << "it trails the simulation, never leads";
        lastPlain = Height(*plain);
        lastSmooth = Height(*smooth);
    }
    // Half a second at 0.02 s per step gives 25 steps, so 30 - 25 = 5 frames pass without one.
    EXPECT_EQ(plainStill, 5) << "30 frames of 1/60 s hold 25 steps";
    EXPECT_EQ(smoothStill, 0);
    // position() is the simulated place and leaves the smoothing out, so here the two must agree
    // although their transforms differ.
    EXPECT_NEAR(smooth->position().y, plain->position().y, 1e-4f) << "the simulation itself is the same";
}

TEST(Bodies, SleepAndWakeUp) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    Rigidbody* box = MakeBody("Box", {0, 10, 0}, {1, 1, 1});
    t.Step(5);
    // The body is already falling when it is put to sleep, so sleep has to stop real motion and
    // not just keep a resting body still.
    box->Sleep();
    t.Step();
    EXPECT_TRUE(box->IsSleeping());
    const float held = Height(*box);
    t.Step(10);
    EXPECT_EQ(Height(*box), held) << "asleep in mid-air";
    box->WakeUp();
    t.Step(10);
    // Waking alone must be enough for gravity to act again; no force or move is applied.
    EXPECT_LT(Height(*box), held);
    EXPECT_FALSE(box->IsSleeping());
}

TEST(Bodies, FrozenAxesAndGravityFollowTheirSettings) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    Rigidbody* rail = MakeBody("Rail", {0, 10, 0}, {1, 1, 1});
    // Gravity stays switched on for this body, so it is the frozen axis alone that holds it up,
    // while x remains free.
    rail->constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
    rail->SetVelocity({1, 0, 0});
    // Set after the rail exists and before the stone does. The stone should reach -20 * 0.2 = -4
    // in ten steps, while the rail covers 1 * 0.2 along x.
    Physics::SetGravity({0, -20, 0});
    Rigidbody* stone = MakeBody("Stone", {5, 10, 0}, {1, 1, 1});
    t.Step(10);
    EXPECT_FLOAT_EQ(Height(*rail), 10.0f);
    EXPECT_NEAR(rail->transform().position().x, 0.2f, 1e-4f);
    EXPECT_NEAR(stone->velocity().y, -20.0f * 0.2f, 1e-3f);
    EXPECT_EQ(Physics::gravity(), glm::vec3(0, -20, 0));
}

} // namespace
