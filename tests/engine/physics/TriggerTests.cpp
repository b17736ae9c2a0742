// Trigger enter and exit: one of each per overlap, whatever moves the collider, and an exit when a
// collider leaves the simulation while it overlaps.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

using namespace engine;
using physicstest::Events;
using physicstest::MakeBody;
using physicstest::MakeBox;
using Strings = std::vector<std::string>;

namespace {

// An entry reads receiver, event, then the name of the object whose collider was met. The object
// with the trigger hears first and the other object second, and the comparisons below depend on
// that order.
const Strings kEnter{"Zone:Enter:Mover", "Mover:Enter:Zone"};
const Strings kExit{"Zone:Exit:Mover", "Mover:Exit:Zone"};

// Joins the parts in the order given, keeping duplicates. The tests compare the result with the
// whole log, so a repeated, missing or reordered message fails them, not just a wrong last one.
Strings Concat(std::initializer_list<Strings> parts) {
    Strings all;
    for (const Strings& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// How the mover crosses the zone: each call puts it at `x` for the coming step.
struct CrossingCase {
    const char* name;
    // Printed as its name, so that the test's name is the same in every build.
    friend void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.name; }
    // Runs once, after the mover is made and before the first step, so a body added here already
    // takes part in that step.
    std::function<void(GameObject& mover)> setUp;
    // Runs before the step whose position it sets. The velocity case ignores `x` and relies on its
    // speed giving the same positions.
    std::function<void(GameObject& mover, float x)> moveTo;
};

class Crossing : public ::testing::TestWithParam<CrossingCase> {};

// Runs one crossing for different ways of moving a collider and expects the same messages in the
// same steps from each. The odd 0.05 in the start position keeps the mover off exact contact: it
// goes from x = -1.05 to -0.95 and from 0.95 to 1.05, so rounding never decides whether the boxes
// touch.
TEST_P(Crossing, SendsOneEnterWhenTheBoxesFirstTouchAndOneExitWhenTheyPart) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeBox("Zone", {0, 0, 0}, {1, 1, 1}, true);
    GameObject* mover = MakeBox("Mover", {-3.05f, 0, 0}, {1, 1, 1});
    GetParam().setUp(*mover);
    // A step at the start position, two units short of touching, lets the simulation take in both
    // objects before the counted steps begin. A message sent here would still be caught by the
    // comparison of the whole log.
    t.Step();

    // 0.1 per step along x: the unit boxes touch from x = -1 to x = 1.
    int enteredAt = -1;
    // -1 stands for "not seen yet". If enter and exit came in the same step, only `enteredAt`
    // would be set and the check on this one would fail.
    int exitedAt = -1;
    // Sixty steps carry the mover on to x = 2.95, well past the exit at k = 41, so a late second
    // enter or exit would still end up in the log.
    for (int k = 1; k <= 60; ++k) {
        const float x = -3.05f + 0.1f * static_cast<float>(k);
        GetParam().moveTo(*mover, x);
        // The log only tells what was sent, not when. Comparing its length before and after the
        // step ties new messages to step k.
        const std::size_t before = Events().size();
        t.Step();
        if (Events().size() != before && enteredAt < 0) {
            enteredAt = k;
        } else if (Events().size() != before && exitedAt < 0) {
            exitedAt = k;
        }
    }
    // This checks the number and order of the messages, while the two step numbers check their
    // timing: -3.05 + 0.1 * 21 = -0.95 and -3.05 + 0.1 * 41 = 1.05.
    EXPECT_EQ(Events(), Concat({kEnter, kExit}));
    EXPECT_EQ(enteredAt, 21) << "x = -0.95 is the first position inside";
    EXPECT_EQ(exitedAt, 41) << "x = 1.05 is the first position outside";
}

INSTANTIATE_TEST_SUITE_P(
    Movers, Crossing,
    ::testing::Values(CrossingCase{"TransformWithoutBody", [](GameObject&) {},
                                   [](GameObject& m, float x) {
                                       m.transform().SetPosition({x, 0, 0});
                                   }},
                      CrossingCase{"KinematicByTransform",
                                   [](GameObject& m) { m.AddComponent<Rigidbody>()->isKinematic = true; },
                                   [](GameObject& m, float x) {
                                       m.transform().SetPosition({x, 0, 0});
                                   }},
                      CrossingCase{"KinematicByMovePosition",
                                   [](GameObject& m) { m.AddComponent<Rigidbody>()->isKinematic = true; },
                                   [](GameObject& m, float x) {
                                       // The same step numbers are expected as for the transform
                                       // cases, so the requested move has to be carried out in the
                                       // very next step, not one step later.
                                       m.GetComponent<Rigidbody>()->MovePosition({x, 0, 0});
                                   }},
                      // 5 units per second is the same 0.1 per step, from the step of the first call on.
                      CrossingCase{"DynamicByVelocity",
                                   [](GameObject& m) { m.AddComponent<Rigidbody>()->useGravity = false; },
                                   [](GameObject& m, float) {
                                       // The velocity is set again before each step, so nothing
                                       // that slows the body can build up over the crossing. With
                                       // gravity off it stays on the x axis and meets the zone
                                       // squarely.
                                       m.GetComponent<Rigidbody>()->SetVelocity({5, 0, 0});
                                   }}),
    [](const auto& param) { return std::string(param.param.name); });

// What takes a collider out of the simulation and what puts it back.
struct LeaveCase {
    const char* name;
    // Printed as its name, so that the test's name is the same in every build.
    friend void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }
    // Called with `on` false to take one side out of the simulation and with true to undo exactly
    // that. It must leave the positions alone, since the test relies on the boxes still
    // overlapping.
    std::function<void(GameObject& zone, GameObject& mover, bool on)> toggle;
};

class LeaveAndReturn : public ::testing::TestWithParam<LeaveCase> {};

// The mover spans x = 0 to 1 inside a zone from -1 to 1 and neither box is moved, so only the
// toggle can end or restart the overlap.
TEST_P(LeaveAndReturn, EndsTheOverlapWithAnExitAndStartsAFreshOneWithAnEnter) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    GameObject* zone = MakeBox("Zone", {0, 0, 0}, {2, 2, 2}, true);
    GameObject* mover = &MakeBody("Mover", {0.5f, 0, 0}, {1, 1, 1}, true)->gameObject();
    // Three steps rather than one, here and below, so that a message repeated while nothing
    // changes would show up as an extra entry.
    t.Step(3);
    ASSERT_EQ(Events(), kEnter);

    // The steps after this run with one side still out. An exit sent again in each of them, or an
    // enter sent too early, would break the next comparison.
    GetParam().toggle(*zone, *mover, false);
    t.Step(3);
    EXPECT_EQ(Events(), Concat({kEnter, kExit})) << "one exit, sent to both objects";

    GetParam().toggle(*zone, *mover, true);
    t.Step(3);
    EXPECT_EQ(Events(), Concat({kEnter, kExit, kEnter})) << "a fresh enter once it is back";
}

// The first four ways disable a collider or deactivate its object, on either side of the pair. The
// last leaves the collider enabled but turns it solid: the boxes still intersect, yet a trigger
// overlap needs a trigger, so an exit is due all the same.
INSTANTIATE_TEST_SUITE_P(
    Ways, LeaveAndReturn,
    ::testing::Values(
        LeaveCase{"TriggerDisabled", [](GameObject& zone, GameObject&,
                                        bool on) { zone.GetComponent<BoxCollider>()->SetEnabled(on); }},
        LeaveCase{"TriggerDeactivated", [](GameObject& zone, GameObject&, bool on) { zone.SetActive(on); }},
        LeaveCase{"OtherDisabled", [](GameObject&, GameObject& mover,
                                      bool on) { mover.GetComponent<BoxCollider>()->SetEnabled(on); }},
        LeaveCase{"OtherDeactivated", [](GameObject&, GameObject& mover, bool on) { mover.SetActive(on); }},
        LeaveCase{"TriggerTurnedSolid", [](GameObject& zone, GameObject&,
                                           bool on) { zone.GetComponent<BoxCollider>()->isTrigger = on; }}),
    [](const auto& param) { return std::string(param.param.name); });

// No step runs between the two calls, so comparing the overlaps of one step with those of the next
// would find no difference. The log must still hold the exit of the old overlap followed by a new
// enter.
TEST(Triggers, DisabledAndEnabledAgainBeforeAStepStillEndsAndRestartsTheOverlap) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    GameObject* zone = MakeBox("Zone", {0, 0, 0}, {2, 2, 2}, true);
    MakeBody("Mover", {0, 0, 0}, {1, 1, 1}, true);
    t.Step();
    zone->SetActive(false);
    zone->SetActive(true);
    t.Step();
    EXPECT_EQ(Events(), Concat({kEnter, kExit, kEnter}));
}

struct DestroyCase {
    const char* name;
    // Printed as its name, so that the test's name is the same in every build.
    friend void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }
    // Runs between two steps while the overlap is active. It may destroy an object or only its
    // collider, and `after` has to list the receivers that are still alive.
    std::function<void(GameObject& zone, GameObject& mover)> destroy;
    Strings after; // the messages that follow the enter
};

class DestroyedWhileOverlapping : public ::testing::TestWithParam<DestroyCase> {};

TEST_P(DestroyedWhileOverlapping, SendsTheExitToTheSurvivor) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    GameObject* zone = MakeBox("Zone", {0, 0, 0}, {2, 2, 2}, true);
    MakeBody("Mover", {0, 0, 0}, {1, 1, 1}, true);
    t.Step();
    ASSERT_EQ(Events(), kEnter);
    // The mover is looked up by name, as no pointer to it was kept. The result is dereferenced
    // unchecked, so the object has to be named "Mover" and still exist here.
    GetParam().destroy(*zone, *GameObject::Find("Mover"));
    // The first of these steps follows the destruction directly. The others would reveal an exit
    // sent twice or a contact with something already destroyed.
    t.Step(3);
    EXPECT_EQ(Events(), Concat({kEnter, GetParam().after}));
    // The messages alone would not show an overlap left behind in the world's records, so the
    // count has to return to zero as well.
    EXPECT_EQ(PhysicsWorld::Get().statistics().triggerOverlaps, 0u);
}

// An object that is destroyed hears nothing more, so the expected exit names only the survivor as
// receiver. It makes no difference whether the destruction is requested through Destroy or done at
// once.
INSTANTIATE_TEST_SUITE_P(
    Ways, DestroyedWhileOverlapping,
    ::testing::Values(DestroyCase{"TriggerObject",
                                  [](GameObject& zone, GameObject&) { Object::Destroy(&zone); },
                                  {"Mover:Exit:Zone"}},
                      DestroyCase{"OtherObject",
                                  [](GameObject&, GameObject& mover) { Object::Destroy(&mover); },
                                  {"Zone:Exit:Mover"}},
                      DestroyCase{"OtherObjectAtOnce",
                                  [](GameObject&, GameObject& mover) { Object::DestroyImmediate(&mover); },
                                  {"Zone:Exit:Mover"}},
                      DestroyCase{"OtherColliderOnly",
                                  [](GameObject&, GameObject& mover) {
                                      // Only the component goes and both objects live on, so this
                                      // is the one case in which both of them receive the exit.
                                      Object::Destroy(mover.GetComponent<BoxCollider>());
                                  },
                                  kExit},
                      DestroyCase{"TriggerDisabledThenDestroyed",
                                  [](GameObject& zone, GameObject&) {
                                      // Both calls come before the same step. Disabling alone
                                      // would send an exit to both sides, but the zone is
                                      // destroyed as well, so just the mover's single exit is
                                      // expected.
                                      zone.GetComponent<BoxCollider>()->SetEnabled(false);
                                      Object::Destroy(&zone);
                                  },
                                  {"Mover:Exit:Zone"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A trigger that destroys its own object on enter (an objective marker) gets no exit, and the
// object that entered gets exactly one.
class DestroyOnEnter final : public Behaviour {
protected:
    // The destruction is requested from inside the delivery of the enter, so the messages of the
    // pair that are still to be sent must cope with the zone being on its way out.
    void OnTriggerEnter(Collider&) override { Object::Destroy(&gameObject()); }
};

TEST(Triggers, ObjectDestroyedByItsOwnEnterLeavesOneExitForTheOther) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    GameObject* zone = MakeBox("Zone", {0, 0, 0}, {2, 2, 2}, true);
    // Added after MakeBox, next to the component that logs. The zone's own enter is therefore
    // still expected in the log, and so is the mover's enter, although the zone asks for its
    // destruction in between.
    zone->AddComponent<DestroyOnEnter>();
    MakeBody("Mover", {0, 0, 0}, {1, 1, 1}, true);
    t.Step(3);
    EXPECT_EQ(Events(), (Strings{"Zone:Enter:Mover", "Mover:Enter:Zone", "Mover:Exit:Zone"}));
    EXPECT_EQ(GameObject::Find("Zone"), nullptr);
}

// The truck has a body and a log but no collider, while its child has the collider. The enter
// reaches the collider's object and then the body's object, and the zone is told of the collider
// it met, "Bed", not of "Truck".
TEST(Triggers, TheBodyOnAParentHearsWhatItsChildCollidersMeet) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeBox("Zone", {0, 0, 0}, {2, 2, 2}, true);
    GameObject* truck = GameObject::Create("Truck");
    truck->transform().SetPosition({5, 0, 0});
    truck->AddComponent<Rigidbody>()->isKinematic = true;
    truck->AddComponent<physicstest::TriggerLog>();
    // The bed's position is given in world space and matches the truck's. Moving the truck to the
    // origin therefore brings the bed into the zone; as a local offset, 5 would have left it
    // outside.
    MakeBox("Bed", {5, 0, 0}, {1, 1, 1}, false, &truck->transform());
    t.Step();
    truck->transform().SetPosition({0, 0, 0});
    t.Step();
    EXPECT_EQ(Events(), (Strings{"Zone:Enter:Bed", "Bed:Enter:Zone", "Truck:Enter:Zone"}));
    truck->transform().SetPosition({5, 0, 0});
    t.Step();
    // Leaving mirrors entering: the same three receivers in the same order, each with one exit.
    EXPECT_EQ(Events(), (Strings{"Zone:Enter:Bed", "Bed:Enter:Zone", "Truck:Enter:Zone", "Zone:Exit:Bed",
                                 "Bed:Exit:Zone", "Truck:Exit:Zone"}));
}

TEST(Triggers, ATriggerOnAMovingBodyMeetsStaticBoxesButNotItsOwnBody) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    Rigidbody* player = MakeBody("Player", {5, 0, 0}, {1, 1, 1}, true);
    // The player's pick-up detector: a trigger child around the body's own collider.
    MakeBox("Detector", {5, 0, 0}, {1.5f, 1.5f, 1.5f}, true, &player->transform());
    MakeBox("Crate", {0, 0, 0}, {1, 1, 1});
    // The detector, 1.5 wide, encloses the player's own 1-unit box throughout these steps. Any
    // message now could only come from the two meeting each other, as the crate is far away.
    t.Step(2);
    EXPECT_TRUE(Events().empty()) << "a trigger does not meet the body it rides on";
    // At x = 1.1 the detector starts at 1.1 - 0.75 = 0.35, inside the crate's edge at 0.5. The
    // body's box starts at 1.1 - 0.5 = 0.6 and stays 0.1 clear, so the events can only come from
    // the detector.
    player->transform().SetPosition({1.1f, 0, 0}); // the detector reaches the crate, the body does not
    t.Step();
    EXPECT_EQ(Events(), (Strings{"Detector:Enter:Crate", "Player:Enter:Crate", "Crate:Enter:Detector"}));
}

TEST(Triggers, DynamicBoxesDroppedIntoALoadingAreaAreEachCountedOnce) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeBox("Floor", {0, -0.5f, 0}, {20, 1, 20});
    // The floor's top is at y = 0 and the area spans 0.05 to 1.05. A parcel at rest spans 0 to
    // 0.5, so it is still inside the area after landing.
    MakeBox("Area", {0, 0.55f, 0}, {4, 1, 4}, true); // just clear of the floor
    // The parcels start at x = -1, 0 and 1 and at heights 3, 4 and 5, so they do not touch on the
    // way down and enter the area at different times.
    for (int i = 0; i < 3; ++i) {
        MakeBody("Parcel" + std::to_string(i),
                 {static_cast<float>(i) - 1.0f, 3.0f + static_cast<float>(i), 0}, {0.5f, 0.5f, 0.5f});
    }
    // At x = 6 this box lands on the floor, which reaches to x = 10, but outside the area, which
    // ends at x = 2. It must not add to any of the counts.
    MakeBody("Stray", {6, 3, 0}, {0.5f, 0.5f, 0.5f});
    t.RunFor(4.0);
    int entries = 0;
    for (const std::string& e : Events()) {
        // Searching backwards from position 0 can only match at the start, so this is a "starts
        // with" test. It counts the area's own enters and skips the matching ones such as
        // "Parcel0:Enter:Area".
        entries += e.rfind("Area:Enter:", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(PhysicsWorld::Get().statistics().triggerOverlaps, 3u) << "the parcels stay inside";
    // The size is given in half extents, so the query covers y = 0 to 1 and x = -2 to 2. The floor
    // only meets its lower face and is still expected in the result. The area itself is a trigger
    // and is left out by Ignore.
    EXPECT_EQ(Physics::OverlapBox({0, 0.5f, 0}, {2, 0.5f, 2}, glm::quat(1, 0, 0, 0), Physics::AllLayers,
                                  QueryTriggerInteraction::Ignore)
                  .size(),
              4u)
        << "the floor and the three parcels";
}

struct LayerCase {
    const char* name;
    // Printed as its name, so that the test's name is the same in every build.
    friend void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }
    bool ignore;
    bool expectEvents;
};

class LayerMatrix : public ::testing::TestWithParam<LayerCase> {};

// Checks both effects of the matrix in one world: a zone with a mover at the origin, and a crate
// above a floor at x = 10. The two pairs are far enough apart not to influence each other.
TEST_P(LayerMatrix, IgnoredLayersNeitherTriggerNorCollide) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    Physics::IgnoreLayerCollision(8, 9, GetParam().ignore);
    GameObject* zone = MakeBox("Zone", {0, 0, 0}, {2, 2, 2}, true);
    // The layer is assigned after the box was made but before the first step, so the simulation
    // has to go by the current layer and not by the one present at creation.
    zone->layer = 8;
    MakeBody("Mover", {0, 0, 0}, {1, 1, 1}, true)->gameObject().layer = 9;
    GameObject* floor = MakeBox("Floor", {10, -0.5f, 0}, {4, 1, 4});
    floor->layer = 8;
    Rigidbody* crate = MakeBody("Crate", {10, 2, 0}, {1, 1, 1});
    crate->gameObject().layer = 9;
    t.RunFor(2.0);
    EXPECT_EQ(!Events().empty(), GetParam().expectEvents);
    // The floor's top is at y = 0, so a 1-unit crate at rest has its centre at 0.5. Below -2 it is
    // under the whole floor, which ends at y = -1, and not merely sunk into it.
    if (GetParam().ignore) {
        EXPECT_LT(crate->transform().position().y, -2.0f) << "falls through the floor";
    } else {
        EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f) << "rests on the floor";
    }
    // Asks with the two layers swapped compared with the call that set them, since a pair has no
    // order.
    EXPECT_EQ(Physics::GetIgnoreLayerCollision(9, 8), GetParam().ignore);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerMatrix,
                         ::testing::Values(LayerCase{"Ignored", true, false},
                                           LayerCase{"Colliding", false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// The boxes never move and stay enabled, so the changes to the matrix alone must end the overlap
// and start it again. The zone keeps the default layer 0, which is why the pair is 0 and 9.
TEST(Triggers, IgnoringLayersWhileOverlappingEndsTheOverlap) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeBox("Zone", {0, 0, 0}, {2, 2, 2}, true);
    MakeBody("Mover", {0, 0, 0}, {1, 1, 1}, true)->gameObject().layer = 9;
    t.Step();
    Physics::IgnoreLayerCollision(0, 9);
    t.Step();
    Physics::IgnoreLayerCollision(0, 9, false);
    t.Step();
    EXPECT_EQ(Events(), Concat({kEnter, kExit, kEnter}));
}

TEST(Triggers, BadLayerNumbersAreReportedAndChangeNothing) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    // Layers run from 0 to 31, so 32 is the first number out of range. If it wrapped round it
    // would change the pair with layer 0, which is why the loop looks at the whole row of layer 3.
    Physics::IgnoreLayerCollision(3, 32);
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "between 0 and 31"), 1);
    for (int layer = 0; layer < 32; ++layer) {
        EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, layer));
    }
}

} // namespace
