// Ray casts, overlap tests, and colliders and bodies configured by scene files.
#include <ostream>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/SceneManager.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

using namespace engine;
using physicstest::MakeBody;
using physicstest::MakeBox;

// Lets scene files attach the recorder under this short name, without its namespace.
ENGINE_REGISTER_COMPONENT_AS(physicstest::TriggerLog, "TriggerLog")

namespace {

// Along +x from the origin: a trigger at x = 3, a box at x = 6, a box at x = 9.
void MakeRow() {
    // Each box is 1 wide, so the faces turned to the origin lie at x = 2.5, 5.5 and 8.5.
    MakeBox("Trigger", {3, 0, 0}, {1, 1, 1}, true);
    MakeBox("Near", {6, 0, 0}, {1, 1, 1});
    MakeBox("Far", {9, 0, 0}, {1, 1, 1});
}

// A query's own trigger rule paired with the global switch, and the collider that should be hit
// first.
struct RayCase {
    const char* name;
    // Printed as its name, so that the test's name is the same in every build.
    friend void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }
    QueryTriggerInteraction rule;
    bool globalHitsTriggers;
    const char* expected;
    float distance;
};

class RayTriggers : public ::testing::TestWithParam<RayCase> {};

TEST_P(RayTriggers, TheNearestColliderIsHitAndTriggersOnlyWhenAsked) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeRow();
    Physics::SetQueriesHitTriggers(GetParam().globalHitsTriggers);
    // The direction has length 2 on purpose: the distance must still come out in world units, 5.5
    // for Near and not 2.75.
    const auto hit = Physics::Raycast({0, 0, 0}, {2, 0, 0}, Physics::Infinity, Physics::DefaultRaycastLayers,
                                      GetParam().rule);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().name, GetParam().expected);
    EXPECT_NEAR(hit->distance, GetParam().distance, 1e-3f);
    EXPECT_NEAR(glm::length(hit->point - glm::vec3(GetParam().distance, 0, 0)), 0.0f, 1e-3f);
    // The normal points back against the ray, out of the face that was hit.
    EXPECT_NEAR(glm::length(hit->normal - glm::vec3(-1, 0, 0)), 0.0f, 1e-3f);
}

// Ignore and Collide are each paired with the opposite global setting, to show that an explicit
// rule wins; UseGlobal is tried with both.
INSTANTIATE_TEST_SUITE_P(
    Rules, RayTriggers,
    ::testing::Values(RayCase{"Ignore", QueryTriggerInteraction::Ignore, true, "Near", 5.5f},
                      RayCase{"Collide", QueryTriggerInteraction::Collide, false, "Trigger", 2.5f},
                      RayCase{"GlobalOn", QueryTriggerInteraction::UseGlobal, true, "Trigger", 2.5f},
                      RayCase{"GlobalOff", QueryTriggerInteraction::UseGlobal, false, "Near", 5.5f}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Raycast, StopsAtItsLengthAndSkipsMaskedLayers) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeRow();
    // Near's face is at 5.5, so a ray of 5.4 ends just short of it and one of 5.6 just reaches it.
    EXPECT_FALSE(
        Physics::Raycast({0, 0, 0}, {1, 0, 0}, 5.4f, Physics::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_TRUE(
        Physics::Raycast({0, 0, 0}, {1, 0, 0}, 5.6f, Physics::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {-1, 0, 0}));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0})) << "no direction, no ray";

    // No step follows the layer changes in this test, so a query has to see them at once.
    GameObject::Find("Near")->layer = 8;
    RaycastHit hit;
    // Clears bit 8 and keeps the rest of the default mask, which hides Near and leaves Far to be
    // hit.
    const int notEight = Physics::DefaultRaycastLayers & ~(1 << 8);
    ASSERT_TRUE(
        Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100.0f, notEight, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject().name, "Far");
    GameObject::Find("Far")->layer = Physics::IgnoreRaycastLayer;
    EXPECT_FALSE(
        Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100.0f, notEight, QueryTriggerInteraction::Ignore))
        << "the default mask leaves out the Ignore Raycast layer";
    // AllLayers takes in both changed layers again, so the nearer box is back in front.
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100.0f, Physics::AllLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject().name, "Near");
}

TEST(Raycast, NamesThePartOfABodyThatWasHit) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    GameObject* truck = GameObject::Create("Truck");
    // Kinematic, so the truck stays in place during the steps and the expected heights hold.
    truck->AddComponent<Rigidbody>()->isKinematic = true;
    MakeBox("Cab", {0, 0, 0}, {1, 1, 1}, false, &truck->transform());
    MakeBox("Bed", {0, 0, 3}, {1, 1, 2}, false, &truck->transform());
    // The trigger fills y = 0.5 to 1.5, directly on top of the bed. A ray from above meets it
    // first unless triggers are ignored.
    MakeBox("Loading", {0, 1, 3}, {1, 1, 2}, true, &truck->transform());
    t.Step();
    const auto bed =
        Physics::Raycast({0, 10, 3}, {0, -1, 0}, 100.0f, Physics::AllLayers, QueryTriggerInteraction::Ignore);
    ASSERT_TRUE(bed.has_value());
    EXPECT_EQ(bed->collider->gameObject().name, "Bed");
    // The collider is the child's but the body is the truck's: a hit gives both the part and the
    // whole.
    EXPECT_EQ(bed->rigidbody(), truck->GetComponent<Rigidbody>());
    EXPECT_NEAR(bed->point.y, 0.5f, 1e-3f);
    const auto loading = Physics::Raycast({0, 10, 3}, {0, -1, 0}, 100.0f, Physics::AllLayers,
                                          QueryTriggerInteraction::Collide);
    ASSERT_TRUE(loading.has_value());
    EXPECT_EQ(loading->collider->gameObject().name, "Loading");
    // At y = 0 this ray passes below the trigger and reaches the cab before the bed.
    const auto cab = Physics::Raycast({0, 0, -10}, {0, 0, 1});
    ASSERT_TRUE(cab.has_value());
    EXPECT_EQ(cab->collider->gameObject().name, "Cab");

    truck->transform().SetPosition({10, 0, 0});
    // Moving the truck reaches its colliders with this step; then the old place must be empty and
    // all parts found 10 further along x.
    t.Step();
    EXPECT_FALSE(Physics::Raycast({0, 10, 3}, {0, -1, 0}).has_value());
    // No rule is given here and the trigger is still hit, so queries hit triggers by default.
    EXPECT_EQ(Physics::Raycast({10, 10, 3}, {0, -1, 0})->collider->gameObject().name, "Loading");
}

TEST(Raycast, SeesCollidersAddedThisFrameAndTheStateOfTheLastStepOtherwise) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    GameObject* box = MakeBox("Box", {0, 0, 5}, {1, 1, 1});
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}).has_value()) << "added, not yet stepped";
    box->transform().SetPosition({0, 0, -5});
    // The box is now behind the origin, yet the query still finds it at z = 5, because nothing has
    // carried the move over.
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}).has_value()) << "moved after the last step";
    // With this on, a query takes in pending moves by itself, so the ray now misses.
    Physics::SetAutoSyncTransforms(true);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}).has_value());
    Physics::SetAutoSyncTransforms(false);
    box->transform().SetPosition({0, 0, 5});
    // With automatic syncing off again, this call stands in for a step; without it the box would
    // still be found at z = -5 and the ray would miss.
    Physics::SyncTransforms();
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}).has_value());
}

TEST(OverlapBox, FindsTheCollidersThatShareAPointWithTheBox) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    MakeRow();
    const auto names = [](const std::vector<Collider*>& found) {
        std::vector<std::string> out;
        for (const Collider* c : found) {
            out.push_back(c->gameObject().name);
        }
        return out;
    };
    using Strings = std::vector<std::string>;
    // The second argument holds half sizes: 6 - 3.5 = 2.5 to 9.5 along x spans the row. The lists
    // are compared with their order, which here is the order the boxes were made in.
    EXPECT_EQ(names(Physics::OverlapBox({6, 0, 0}, {3.5f, 1, 1})), (Strings{"Trigger", "Near", "Far"}));
    EXPECT_EQ(names(Physics::OverlapBox({6, 0, 0}, {3.5f, 1, 1}, glm::quat(1, 0, 0, 0), Physics::AllLayers,
                                        QueryTriggerInteraction::Ignore)),
              (Strings{"Near", "Far"}));
    // The box reaches from 6.51 to 8.49 and so fits between Near, ending at 6.5, and Far, starting
    // at 8.5.
    EXPECT_EQ(names(Physics::OverlapBox({7.5f, 0, 0}, {0.99f, 1, 1})), Strings{});
    // Turned 45 degrees the box reaches 0.99 * sqrt(2) along x: into both neighbours.
    EXPECT_EQ(names(Physics::OverlapBox({7.5f, 0, 0}, {0.99f, 1, 0.99f},
                                        glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)))),
              (Strings{"Near", "Far"}));
}

TEST(SceneFiles, ConfigureCollidersAndBodies) {
    testkit::TestWorld t(physicstest::OneStepPerFrame());
    // The scene is looked up under the content root that OneStepPerFrame sets. If loading fails,
    // the last log entry is printed as the reason.
    ASSERT_TRUE(SceneManager::LoadSceneNow("Loading"))
        << (t.logs().Entries().empty() ? "" : t.logs().Entries().back().message);
    auto* area = GameObject::Find("Area")->GetComponent<BoxCollider>();
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->isTrigger);
    EXPECT_EQ(area->center, glm::vec3(0, -0.45f, 0));
    EXPECT_EQ(area->size, glm::vec3(4, 1, 4));
    EXPECT_FLOAT_EQ(area->friction, 0.5f) << "a surface left out keeps the default";
    auto* parcelBox = GameObject::Find("Parcel")->GetComponent<BoxCollider>();
    EXPECT_FLOAT_EQ(parcelBox->friction, 0.8f);
    EXPECT_FLOAT_EQ(parcelBox->restitution, 0.1f);
    auto* parcel = GameObject::Find("Parcel")->GetComponent<Rigidbody>();
    ASSERT_NE(parcel, nullptr);
    EXPECT_FLOAT_EQ(parcel->mass, 2.5f);
    EXPECT_EQ(parcel->interpolation, RigidbodyInterpolation::Interpolate);
    EXPECT_EQ(parcel->collisionDetectionMode, CollisionDetectionMode::ContinuousDynamic);
    auto* shelf = GameObject::Find("Shelf")->GetComponent<Rigidbody>();
    EXPECT_TRUE(shelf->isKinematic);

    t.RunFor(3.0);
    EXPECT_NEAR(parcel->transform().position().y, 0.25f, 0.02f) << "fell onto the ground";
    // Exactly one message: no repeats while the parcel lies in the area, and no exit.
    EXPECT_EQ(physicstest::Events(), (std::vector<std::string>{"Area:Enter:Parcel"}));
    // The shelf is kinematic, so three seconds of gravity must not move it.
    EXPECT_FLOAT_EQ(shelf->transform().position().y, 2.0f);
}

} // namespace
