// Objective triggers, loading areas, their anchors and the retagging of delivered objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "game/delivery/CounterObjective.h"
#include "game/delivery/MakeChild.h"
#include "game/delivery/ObjectiveComplete.h"
#include "game/delivery/RevertTags.h"
#include "game/delivery/TruckIdGenerator.h"
#include "tests/game/delivery/DeliveryTestSupport.h"

using deliverytest::Box;
using deliverytest::DeliveryWorld;
using engine::GameObject;

namespace {

// One row of the marker table: two flags set before the first step, the collider size expected
// after it, and the tag whose visitor completes the objective. With both flags set the player rule
// wins, so that row keeps {3, 2, 3} and ends on a Player.
struct MarkerCase {
    const char* name;
    bool isPlayer;
    bool isVehicle;
    glm::vec3 expectedSize;
    const char* completingTag; // nullptr: nothing completes it
};

class Marker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(Marker, SizesItselfAndCompletesOnlyForItsTag) {
    const MarkerCase& c = GetParam();
    DeliveryWorld d;
    GameObject* marker = Box("Marker", {0, 0, 0}, {3, 2, 3});
    // The centre starts off zero so that the check after the step can tell that the component
    // itself moved it back.
    marker->GetComponent<engine::BoxCollider>()->center = {1, 1, 1};
    auto* objective = marker->AddComponent<ObjectiveComplete>();
    objective->isPlayer = c.isPlayer;
    objective->isVehicle = c.isVehicle;
    d.t().Step();
    auto* box = marker->GetComponent<engine::BoxCollider>();
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(box->center, glm::vec3(0.0f));
    EXPECT_EQ(box->size, c.expectedSize);

    // Every candidate tag walks in; only the completing one counts, once.
    for (const char* tag : {"Untagged", "Pickable", "Vehicle", "Player"}) {
        Box(std::string("Visitor") + tag, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, false, tag);
    }
    d.t().Step(3);
    const bool completes = c.completingTag != nullptr;
    EXPECT_EQ(d.Completions(), completes ? 1u : 0u);
    EXPECT_EQ(GameObject::Find("Marker") == nullptr, completes);
}

INSTANTIATE_TEST_SUITE_P(Flags, Marker,
                         ::testing::Values(MarkerCase{"Player", true, false, {3, 2, 3}, "Player"},
                                           MarkerCase{"Vehicle", false, true, {22, 0.5f, 15}, "Vehicle"},
                                           MarkerCase{"BothIsPlayer", true, true, {3, 2, 3}, "Player"},
                                           MarkerCase{"Neither", false, false, {3, 2, 3}, nullptr}),
                         [](const auto& p) { return std::string(p.param.name); });

// Two separate Player objects enter in the same step, so the marker can be told of both before it
// is gone. The completion must be reported for the first and ignored for the second.
TEST(ObjectiveComplete, TwoPlayerCollidersInOneStepReportOnce) {
    DeliveryWorld d;
    Box("Marker", {0, 0, 0}, {2, 2, 2})->AddComponent<ObjectiveComplete>()->isPlayer = true;
    d.t().Step();
    Box("Body", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, false, "Player");
    Box("Feet", {0.2f, 0, 0}, {0.5f, 0.5f, 0.5f}, false, "Player");
    d.t().Step(2);
    EXPECT_EQ(d.Completions(), 1u);
}

// A loading area for three parcels, and parcels that can be moved in and out of it.
class LoadingArea : public ::testing::Test {
protected:
    // The target is three but there are four parcels, so a test can still bring in a fresh one
    // after others have moved about. They start at x = 10, clear of the area, and the closing step
    // lets the counter start up.
    LoadingArea() {
        GameObject* area = Box("Area", {0, 0, 0}, {2, 2, 2});
        counter = area->AddComponent<CounterObjective>();
        counter->Objects = 3;
        counter->changeTag = true;
        for (int i = 0; i < 4; ++i) {
            parcels.push_back(
                Box("Parcel" + std::to_string(i), Outside(), {0.3f, 0.3f, 0.3f}, false, "Pickable"));
        }
        d.t().Step();
    }
    static glm::vec3 Outside() { return {10, 0, 0}; }
    // A move counts only once a step has run, so each move brings its own; two moves without a
    // step between them would hide the visit from the counter.
    void MoveIn(int i) {
        parcels[static_cast<std::size_t>(i)]->transform().SetPosition({0, 0, 0});
        d.t().Step();
    }
    void MoveOut(int i) {
        parcels[static_cast<std::size_t>(i)]->transform().SetPosition(Outside());
        d.t().Step();
    }

    DeliveryWorld d;
    CounterObjective* counter = nullptr;
    std::vector<GameObject*> parcels;
};

// With changeTag set, just the parcel that brings the count to three becomes Temp. The two before
// it stay Pickable, and the area itself can no longer be found.
TEST_F(LoadingArea, TheThirdDistinctParcelCompletesAndIsRetagged) {
    MoveIn(0);
    MoveIn(1);
    EXPECT_EQ(d.Completions(), 0u);
    MoveIn(2);
    EXPECT_EQ(d.Completions(), 1u);
    EXPECT_EQ(parcels[2]->tag, "Temp");
    EXPECT_EQ(parcels[0]->tag, "Pickable");
    EXPECT_EQ(GameObject::Find("Area"), nullptr);
}

// The count follows who is inside now, not how often someone entered: parcel 0 in, out and in
// again gives 1, then parcel 1 gives 2. Taking parcel 1 out gives 1, back in 2, and parcel 3 is
// the third. The counter is not read after that, because completion takes the area away.
TEST_F(LoadingArea, AParcelTakenOutAndBackCountsOnce) {
    MoveIn(0);
    MoveOut(0);
    MoveIn(0);
    MoveIn(1);
    EXPECT_EQ(counter->Count(), 2);
    EXPECT_EQ(d.Completions(), 0u) << "one box in and out must not make three";
    MoveOut(1);
    EXPECT_EQ(counter->Count(), 1);
    MoveIn(1);
    MoveIn(3);
    EXPECT_EQ(d.Completions(), 1u);
}

TEST_F(LoadingArea, OtherTagsAreNotCounted) {
    parcels[0]->tag = "Temp";
    parcels[1]->tag = "Player";
    MoveIn(0);
    MoveIn(1);
    EXPECT_EQ(counter->Count(), 0);
}

// An empty area already holds at least 0 or -1 parcels, so a plain comparison with the target
// would complete at once. The loop then takes the count through the positive numbers as well, one
// parcel per step.
TEST(CounterObjective, ZeroOrNegativeTargetsNeverComplete) {
    for (int target : {0, -1}) {
        DeliveryWorld d;
        Box("Area", {0, 0, 0}, {2, 2, 2})->AddComponent<CounterObjective>()->Objects = target;
        d.t().Step();
        for (int i = 0; i < 3; ++i) {
            Box("P" + std::to_string(i), {0, 0, 0}, {0.3f, 0.3f, 0.3f}, false, "Pickable");
            d.t().Step();
        }
        EXPECT_EQ(d.Completions(), 0u) << target;
    }
}

// --- MakeChild ---------------------------------------------------------------------------------

struct BodyCase {
    int truckId;
    glm::vec3 size;
};

class TruckBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(TruckBody, SizesTheLoadingAreaAndRidesTheAnchor) {
    DeliveryWorld d;
    // No reference to the anchor is handed over: with isVehicle set, MakeChild has to find it by
    // this name. The arrow's place is found by name in the same way.
    GameObject* anchor = GameObject::Create("VehicleObjectivePosition");
    anchor->transform().SetPosition({5, 1, 2});
    anchor->AddComponent<TruckIdGenerator>()->TruckID = GetParam().truckId;
    GameObject* arrowAt = GameObject::Create("ArrowPosition");
    arrowAt->transform().SetPosition({5, 4, 2});
    GameObject* arrow = GameObject::Create("Arrow");
    GameObject* area = Box("Area", {0, 0, 0}, {9, 9, 9}, true);
    area->GetComponent<engine::BoxCollider>()->center = {1, 1, 1};
    auto* child = area->AddComponent<MakeChild>();
    child->isVehicle = true;
    child->marker = engine::Ref<GameObject>(arrow);
    d.t().Step();
    auto* box = area->GetComponent<engine::BoxCollider>();
    EXPECT_EQ(box->size, GetParam().size);
    EXPECT_EQ(box->center, glm::vec3(0.0f));
    EXPECT_EQ(area->transform().parent(), &anchor->transform());
    EXPECT_EQ(area->transform().position(), glm::vec3(5, 1, 2));
    EXPECT_EQ(arrow->transform().position(), glm::vec3(5, 4, 2));
    EXPECT_EQ(arrow->transform().parent(), nullptr);
    // No step runs between this move and the next check, so only real parenting, not a copy made
    // each frame, can carry the area along.
    anchor->transform().SetPosition({6, 1, 2});
    EXPECT_EQ(area->transform().position(), glm::vec3(6, 1, 2));
}

// Ids 1 to 4 have sizes of their own; id 7, which has none, gets the size of id 1.
INSTANTIATE_TEST_SUITE_P(Ids, TruckBody,
                         ::testing::Values(BodyCase{1, {0.40f, 0.01f, 0.40f}},
                                           BodyCase{2, {0.65f, 0.01f, 0.95f}},
                                           BodyCase{3, {0.55f, 0.01f, 0.90f}},
                                           BodyCase{4, {0.50f, 0.01f, 0.85f}},
                                           BodyCase{7, {0.40f, 0.01f, 0.40f}}),
                         [](const auto& p) { return "Truck" + std::to_string(p.param.truckId); });

TEST(MakeChild, AnAnchorWithoutTruckIdIsLoggedAndTheAreaStillAttaches) {
    DeliveryWorld d;
    GameObject* anchor = GameObject::Create("VehicleObjectivePosition");
    GameObject* area = Box("Area", {3, 0, 0}, {2, 2, 2}, true);
    area->AddComponent<MakeChild>()->isVehicle = true;
    d.t().Step();
    EXPECT_EQ(area->GetComponent<engine::BoxCollider>()->size, glm::vec3(2, 2, 2));
    EXPECT_EQ(area->transform().parent(), &anchor->transform());
    EXPECT_EQ(d.Warnings(), 1u);
}

TEST(MakeChild, AMissingAnchorIsLoggedAndLookedForAgainWhenEnabled) {
    DeliveryWorld d;
    GameObject* truck = GameObject::Create("Truck");
    // An anchor under an inactive parent is not found by the first search, which leaves the area
    // without a parent.
    truck->SetActive(false);
    GameObject* anchor = GameObject::Create("PlayerObjectivePosition", &truck->transform());
    anchor->transform().SetPosition({0, 2, 0});
    GameObject* area = GameObject::Create("Area");
    auto* child = area->AddComponent<MakeChild>();
    child->isPlayer = true;
    d.t().Step();
    EXPECT_TRUE(d.Logged("Player Objective Position Not Found"));
    EXPECT_EQ(area->transform().parent(), nullptr);

    truck->SetActive(true);
    // Enabling again is what repeats the search, and it does so at once: the checks follow without
    // a step.
    child->SetEnabled(false);
    child->SetEnabled(true);
    EXPECT_EQ(area->transform().parent(), &anchor->transform());
    EXPECT_EQ(area->transform().position(), glm::vec3(0, 2, 0));
}

TEST(RevertTags, RetagsPresentEntriesAndLogsEmptyOnes) {
    DeliveryWorld d;
    GameObject* a = GameObject::Create("A");
    GameObject* c = GameObject::Create("C");
    a->tag = c->tag = "Temp";
    auto* revert = GameObject::Create("Revert")->AddComponent<RevertTags>();
    // The empty entry sits in the middle to show that the loop goes on past it. Its zero-based
    // index, 1, is the one in the logged line.
    revert->objects = {engine::Ref<GameObject>(a), {}, engine::Ref<GameObject>(c)};
    revert->ChangeTags();
    EXPECT_EQ(a->tag, "Pickable");
    EXPECT_EQ(c->tag, "Pickable");
    EXPECT_EQ(d.InfoLines(), std::vector<std::string>{"Object empty at index 1"});
}

} // namespace
