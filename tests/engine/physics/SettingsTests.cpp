// The simulation settings that tune how bodies behave: each collider's friction and restitution,
// and the world's sleep delay and sleep speeds.
#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

using namespace engine;
using physicstest::MakeBody;
using physicstest::MakeBox;

namespace {

constexpr float kStep = 0.02f;

// A 20 x 1 x 20 ground whose top is at y = 0, with the given surface.
void MakeGround(float friction, float restitution = 0.0f) {
    auto* ground = MakeBox("Ground", {0, -0.5f, 0}, {20, 1, 20})->GetComponent<BoxCollider>();
    ground->friction = friction;
    ground->restitution = restitution;
}

// A 1 x 0.5 x 1 slab resting on the ground (flat enough not to tip at friction 1). With
// `top` set it is a body of two 0.25-high child boxes, the top one made first: the bottom one, the
// one that touches the ground, has `bottom`'s friction.
Rigidbody* MakeSlab(float bottom, std::optional<float> top) {
    if (!top) {
        Rigidbody* slab = MakeBody("Slab", {0, 0.25f, 0}, {1, 0.5f, 1});
        slab->GetComponent<BoxCollider>()->friction = bottom;
        return slab;
    }
    GameObject* root = GameObject::Create("Slab");
    root->transform().SetPosition({0, 0.25f, 0});
    Rigidbody* slab = root->AddComponent<Rigidbody>();
    MakeBox("Top", {0, 0.375f, 0}, {1, 0.25f, 1}, false, &root->transform())
        ->GetComponent<BoxCollider>()
        ->friction = *top;
    MakeBox("Bottom", {0, 0.125f, 0}, {1, 0.25f, 1}, false, &root->transform())
        ->GetComponent<BoxCollider>()
        ->friction = bottom;
    return slab;
}

struct SlideCase {
    const char* name;
    friend void PrintTo(const SlideCase& c, std::ostream* os) { *os << c.name; }
    float bottom;
    std::optional<float> top; // set: a body of two parts
    float distance;           // how far it slides from 4 m/s on a ground of friction 1
};

class Sliding : public ::testing::TestWithParam<SlideCase> {};

TEST_P(Sliding, ABodySlidesAsFarAsTheFrictionOfThePartOnTheGroundAllows) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeGround(1.0f);
    Rigidbody* slab = MakeSlab(GetParam().bottom, GetParam().top);
    t.Step(5);
    slab->SetVelocity({4, 0, 0});
    t.RunFor(1.5);
    EXPECT_NEAR(slab->transform().position().x, GetParam().distance, 0.15f);
    EXPECT_NEAR(slab->transform().position().y, 0.25f, 0.02f) << "it slid, flat";
}

// Friction 0: nothing slows it (6 m in 1.5 s). Friction 1 against 1: it stops after v^2 / 2 g.
INSTANTIATE_TEST_SUITE_P(Surfaces, Sliding,
                         ::testing::Values(SlideCase{"Frictionless", 0.0f, std::nullopt, 6.0f},
                                           SlideCase{"Grippy", 1.0f, std::nullopt, 16.0f / (2 * 9.81f)},
                                           SlideCase{"PartsSlipperyBelow", 0.0f, 1.0f, 6.0f},
                                           SlideCase{"PartsGrippyBelow", 1.0f, 0.0f, 16.0f / (2 * 9.81f)}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Surfaces, RestitutionMakesADroppedBoxBounce) {
    float peaks[2] = {0.0f, 0.0f};
    for (int bouncy = 0; bouncy < 2; ++bouncy) {
        testkit::TestWorld t(physicstest::OneStepPerFrame());
        MakeGround(0.5f, static_cast<float>(bouncy));
        Rigidbody* box = MakeBody("Box", {0, 2.5f, 0}, {1, 1, 1});
        box->GetComponent<BoxCollider>()->restitution = static_cast<float>(bouncy);
        t.Step(40); // it lands after about 0.64 s
        for (int i = 0; i < 60; ++i) {
            t.Step();
            peaks[bouncy] = std::max(peaks[bouncy], box->transform().position().y - 0.5f);
        }
    }
    EXPECT_LT(peaks[0], 0.05f) << "restitution 0 lands dead";
    EXPECT_GT(peaks[1], 1.0f) << "restitution 1 bounces back up most of its 2 m fall";
}

struct SleepCase {
    const char* name;
    friend void PrintTo(const SleepCase& c, std::ostream* os) { *os << c.name; }
    float delay;
    float threshold; // both speeds; negative: the world's own (0.25 and 0.3)
    bool setFirst;   // set before the body joins the world (else after its first step)
    float speed;     // it drifts at this speed, without gravity or drag
    bool sleeps;
};

class Sleeping : public ::testing::TestWithParam<SleepCase> {};

TEST_P(Sleeping, ABodyBelowTheSleepSpeedsSleepsAfterTheDelayAndNotBefore) {
    const SleepCase& c = GetParam();
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    const auto configure = [&] {
        Physics::SetSleepDelay(c.delay);
        if (c.threshold >= 0.0f) {
            Physics::SetSleepThresholds(c.threshold, c.threshold);
        }
    };
    if (c.setFirst) {
        configure();
    }
    Rigidbody* body = MakeBody("Drifter", {0, 0, 0}, {1, 1, 1});
    body->useGravity = false;
    body->angularDrag = 0.0f;
    body->SetVelocity({c.speed, 0, 0});
    t.Step();
    if (!c.setFirst) {
        configure();
    }
    int firstAsleep = -1;
    for (int step = 1; step <= 200 && firstAsleep < 0; ++step) {
        t.Step();
        firstAsleep = body->IsSleeping() ? step : -1;
    }
    if (!c.sleeps) {
        EXPECT_EQ(firstAsleep, -1) << "above the sleep speeds it stays awake";
        return;
    }
    ASSERT_GT(firstAsleep, 0) << "never slept";
    const float asleepAfter = static_cast<float>(firstAsleep + 1) * kStep; // counting the first step
    EXPECT_GT(asleepAfter, c.delay);
    EXPECT_LE(asleepAfter, c.delay + 3 * kStep);
}

INSTANTIATE_TEST_SUITE_P(Settings, Sleeping,
                         ::testing::Values(SleepCase{"HalfSecondAtRest", 0.5f, -1.0f, true, 0.0f, true},
                                           SleepCase{"TwoSecondsAtRest", 2.0f, -1.0f, false, 0.0f, true},
                                           SleepCase{"SlowerThanItsSpeeds", 1.0f, 0.2f, true, 0.1f, true},
                                           SleepCase{"FasterThanItsSpeeds", 1.0f, 0.05f, false, 0.1f, false},
                                           SleepCase{"FasterThanTheDefaults", 0.5f, -1.0f, true, 0.3f,
                                                     false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Sleeping, SettingsOutOfRangeAreRefusedAndLogged) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    Physics::SetSleepThresholds(0.1f, 0.2f);
    Physics::SetSleepThresholds(-1.0f, 0.2f);
    Physics::SetSleepThresholds(0.1f, std::nanf(""));
    EXPECT_FLOAT_EQ(Physics::sleepLinearThreshold(), 0.1f);
    EXPECT_FLOAT_EQ(Physics::sleepAngularThreshold(), 0.2f);
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "sleep thresholds"), 2);
}

} // namespace
