// Carrying: the pick detector, the carried object's body, the hands and the ray picker.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/data/Resources.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/DebugLines.h"
#include "game/delivery/DetectObject.h"
#include "game/delivery/IKControl.h"
#include "game/delivery/PickUp.h"
#include "game/delivery/RayCast.h"
#include "game/foundation/SharedUtils.h"
#include "platform/input/VirtualInput.h"
#include "platform/vehicle/VehicleEnterExit.h"
#include "tests/game/delivery/DeliveryTestSupport.h"

using deliverytest::Box;
using deliverytest::DeliveryWorld;
using deliverytest::Parcel;
using engine::GameObject;

namespace {

// A player with its detector, enter/exit component and hands; parcels are placed around it.
class Carrying : public ::testing::Test {
protected:
    // The detector is a trigger box one unit wide around the origin, a child of the player so that
    // it moves along. The hold point at (0, 1, 1) is about 1.41 units from the origin, where the
    // carried parcel is placed. The last step runs one frame before a test adds its objects.
    Carrying() {
        player = GameObject::Create("Delivery_Boy");
        enterExit = player->AddComponent<platform::VehicleEnterExit>();
        ik = player->AddComponent<IKControl>();
        GameObject* detectorObject = Box("Detector", {0, 0, 0}, {1, 1, 1}, true, "Untagged");
        detectorObject->transform().SetParent(&player->transform());
        detector = detectorObject->AddComponent<DetectObject>();
        detector->Player = engine::Ref<GameObject>(player);
        hold = GameObject::Create("Destination", &player->transform());
        hold->transform().SetPosition({0, 1, 1});
        d.t().Step();
    }
    // Dest is the transform a picked parcel travels to and is parented to. Parcel() leaves it
    // unset, so tests that carry something create their parcels here.
    GameObject* ParcelAt(const std::string& name, const glm::vec3& at) {
        GameObject* p = Parcel(name, at);
        p->GetComponent<PickUp>()->Dest = engine::Ref<engine::Transform>(&hold->transform());
        return p;
    }

    // The raw pointers below refer to objects living in this world and must not be used beyond its
    // lifetime.
    DeliveryWorld d;
    GameObject* player = nullptr;
    GameObject* hold = nullptr;
    platform::VehicleEnterExit* enterExit = nullptr;
    IKControl* ik = nullptr;
    DetectObject* detector = nullptr;
};

TEST_F(Carrying, OnlyTheFirstOfTwoParcelsIsRememberedAndEitherLeavingForgetsIt) {
    GameObject* first = ParcelAt("First", {0, 0, 0});
    // A step between the two parcels fixes the order of entry, so that First is the one
    // remembered.
    d.t().Step();
    GameObject* second = ParcelAt("Second", {0.1f, 0, 0});
    d.t().Step();
    EXPECT_EQ(detector->currentPicked.Get(), first);
    EXPECT_TRUE(detector->canPick);
    // Twenty units away is well outside the detector. This exit clears the memory even though the
    // parcel that leaves is not the remembered one.
    second->transform().SetPosition({20, 0, 0});
    d.t().Step();
    EXPECT_FALSE(detector->canPick);
    EXPECT_EQ(detector->currentPicked.Get(), nullptr) << "the other object is still inside, yet forgotten";
}

TEST_F(Carrying, ATempObjectEnteringClearsTheRememberedOne) {
    ParcelAt("First", {0, 0, 0});
    d.t().Step();
    Box("Delivered", {0, 0, 0}, {0.3f, 0.3f, 0.3f}, false, "Temp");
    d.t().Step();
    EXPECT_FALSE(detector->canPick);
    EXPECT_EQ(detector->currentPicked.Get(), nullptr);
}

TEST_F(Carrying, PickCarriesToTheHoldPointAndDropRestoresEverything) {
    GameObject* parcel = ParcelAt("Parcel", {0, 0, 0});
    d.t().Step();
    // The flags, the hands' switch and the detector's collider change within this call, so they
    // are checked before the next step; the parcel itself travels in the steps that follow.
    detector->PickObject();
    EXPECT_TRUE(detector->isHolding);
    EXPECT_TRUE(ik->Activate);
    EXPECT_FALSE(enterExit->canEnterVehicle);
    EXPECT_FALSE(detector->GetComponent<engine::BoxCollider>()->enabled());
    // A step is 0.02 seconds, so 120 steps give 2.4 seconds, more than the 1.41 units need.
    d.t().Step(120); // 1 unit per second over ~1.4 units
    EXPECT_EQ(parcel->GetComponent<engine::Rigidbody>(), nullptr);
    EXPECT_EQ(parcel->transform().parent(), &hold->transform());
    EXPECT_EQ(parcel->transform().position(), glm::vec3(0, 1, 1));

    detector->DropObject();
    // The parcel needs a step to get a body again. It is a new Rigidbody, as the old one was
    // removed for carrying, and it must have the mass of 3 and the drag of 0.4 that Parcel() gave
    // the old one.
    d.t().Step();
    EXPECT_FALSE(detector->isHolding);
    EXPECT_TRUE(detector->canPick) << "a drop does not clear canPick";
    EXPECT_TRUE(enterExit->canEnterVehicle);
    EXPECT_TRUE(detector->GetComponent<engine::BoxCollider>()->enabled());
    EXPECT_EQ(parcel->transform().parent(), nullptr);
    auto* body = parcel->GetComponent<engine::Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 3.0f);
    EXPECT_FLOAT_EQ(body->drag, 0.4f);
    EXPECT_EQ(body->collisionDetectionMode, engine::CollisionDetectionMode::ContinuousDynamic);
    EXPECT_NEAR(parcel->transform().position().z, 1.0f, 0.05f) << "released where it was held";
}

TEST_F(Carrying, PickAfterADropWithNothingInRangeChangesNothing) {
    ParcelAt("Parcel", {0, 0, 0});
    d.t().Step();
    detector->PickObject();
    d.t().Step();
    detector->DropObject();
    ASSERT_TRUE(detector->canPick);
    // No step has run since the drop, so the detector has not sensed the parcel again. canPick is
    // still true but nothing is there to pick, and the call must leave the player's state as the
    // drop set it.
    detector->PickObject();
    EXPECT_FALSE(detector->isHolding);
    EXPECT_FALSE(ik->Activate);
    EXPECT_TRUE(enterExit->canEnterVehicle);
}

TEST_F(Carrying, DroppingADestroyedParcelStillRestoresThePlayer) {
    GameObject* parcel = ParcelAt("Parcel", {0, 0, 0});
    d.t().Step();
    detector->PickObject();
    engine::Object::Destroy(parcel);
    // The step lets the destruction take effect, so the drop runs with the carried object already
    // gone.
    d.t().Step();
    detector->DropObject();
    EXPECT_TRUE(enterExit->canEnterVehicle);
    EXPECT_FALSE(ik->Activate);
    EXPECT_TRUE(detector->GetComponent<engine::BoxCollider>()->enabled());
}

TEST_F(Carrying, APickableWithoutPickUpIsLoggedNotCarried) {
    // The tag alone makes the box look pickable; without a PickUp component the pick must end in
    // one warning and leave isHolding false.
    Box("Fake", {0, 0, 0}, {0.3f, 0.3f, 0.3f}, false, "Pickable");
    d.t().Step();
    detector->PickObject();
    EXPECT_FALSE(detector->isHolding);
    EXPECT_EQ(d.Warnings(), 1u);
}

// Drives PickUp through its flag alone, with no detector and no Dest. The body goes while the flag
// is set and comes back with its old mass once the flag is cleared.
TEST(PickUp, WithoutDestinationItStillGetsItsBodyBack) {
    DeliveryWorld d;
    GameObject* parcel = Parcel("Parcel", {0, 0, 0});
    d.t().Step();
    auto* pickUp = parcel->GetComponent<PickUp>();
    // Box() created the object as Untagged, so this tag comes from PickUp itself.
    EXPECT_EQ(parcel->tag, "Pickable");
    pickUp->pickUp = true;
    d.t().Step(2);
    EXPECT_EQ(parcel->GetComponent<engine::Rigidbody>(), nullptr);
    pickUp->pickUp = false;
    d.t().Step();
    ASSERT_NE(parcel->GetComponent<engine::Rigidbody>(), nullptr);
    EXPECT_FLOAT_EQ(parcel->GetComponent<engine::Rigidbody>()->mass, 3.0f);
}

// --- hands ---------------------------------------------------------------------------------------

class Hands : public ::testing::Test {
protected:
    // The targets start on the rest points at z = 0 and the destinations lie at z = 2 with the
    // same x. A hand therefore moves along z alone, and its z is the distance covered.
    Hands() {
        GameObject* boy = GameObject::Create("Boy");
        auto* animator = boy->AddComponent<engine::Animator>();
        animator->isHuman = true;
        animator->controller = engine::Ref<engine::AnimatorController>(
            engine::Resources::Load<engine::AnimatorController>("Quorvane/Delivery/DeliveryBoy"));
        ik = boy->AddComponent<IKControl>();
        anim = animator;
        const auto point = [](const char* name, glm::vec3 at) {
            GameObject* go = GameObject::Create(name);
            go->transform().SetPosition(at);
            return engine::Ref<engine::Transform>(&go->transform());
        };
        ik->leftHandObj = point("LeftTarget", {-1, 0, 0});
        ik->rightHandObj = point("RightTarget", {1, 0, 0});
        ik->RestL = point("RestL", {-1, 0, 0});
        ik->RestR = point("RestR", {1, 0, 0});
        ik->destL = point("DestL", {-1, 0, 2});
        ik->destR = point("DestR", {1, 0, 2});
        d.t().Step();
    }
    float RightZ() const { return ik->rightHandObj->position().z; }

    DeliveryWorld d;
    IKControl* ik = nullptr;
    engine::Animator* anim = nullptr;
};

TEST_F(Hands, ReachAtSpeedReturnHalfAUnitFasterAndWeightsDropOnlyAtRest) {
    using Goal = engine::AvatarIKGoal;
    ik->Activate = true;
    d.t().Step(50); // one second of fixed steps
    EXPECT_NEAR(RightZ(), 1.0f, 0.03f);
    EXPECT_NEAR(ik->leftHandObj->position().z, 1.0f, 0.03f);
    EXPECT_FLOAT_EQ(anim->GetIKPositionWeight(Goal::RightHand), 1.0f);
    EXPECT_FLOAT_EQ(anim->GetIKRotationWeight(Goal::LeftHand), 1.0f);
    // The goal may trail the target by one step of 0.02 units, which the tolerance of 0.03 allows.
    EXPECT_NEAR(anim->GetIKPosition(Goal::RightHand).z, RightZ(), 0.03f);

    ik->Activate = false;
    d.t().Step(25); // half a second at 1.5 units per second
    // From 1.0 the hands come back by 0.5 * 1.5 = 0.75, which leaves 0.25. They are still on their
    // way, so the weights must stay at 1.
    EXPECT_NEAR(RightZ(), 0.25f, 0.05f);
    EXPECT_TRUE(ik->IkActive());
    EXPECT_FLOAT_EQ(anim->GetIKPositionWeight(Goal::RightHand), 1.0f) << "still reaching back";
    // The remaining 0.25 units take about 0.17 seconds, or 9 steps, so 20 steps bring the hands to
    // rest with time to spare. The weights may fall to 0 only then.
    d.t().Step(20);
    EXPECT_FLOAT_EQ(RightZ(), 0.0f);
    EXPECT_FALSE(ik->IkActive());
    EXPECT_FLOAT_EQ(anim->GetIKPositionWeight(Goal::RightHand), 0.0f);
    EXPECT_FLOAT_EQ(anim->GetIKRotationWeight(Goal::LeftHand), 0.0f);
}

// --- ray picker ----------------------------------------------------------------------------------

class RayPicker : public ::testing::Test {
protected:
    RayPicker() {
        player = GameObject::Create("Player");
        enterExit = player->AddComponent<platform::VehicleEnterExit>();
        ik = player->AddComponent<IKControl>();
        ray = player->AddComponent<RayCast>();
        ray->range = 3.0f;
        d.t().Step();
    }
    // The press must come before the step, because the picker reacts to it during that frame.
    void Use() {
        platform::VirtualInput::Press("Use");
        d.t().Step();
    }

    DeliveryWorld d;
    GameObject* player = nullptr;
    platform::VehicleEnterExit* enterExit = nullptr;
    IKControl* ik = nullptr;
    RayCast* ray = nullptr;
};

TEST_F(RayPicker, PicksAParcelAheadAndPutsItDownOnTheNextUse) {
    GameObject* parcel = Parcel("Parcel", {0, 0, 2});
    d.t().Step();
    Use();
    EXPECT_TRUE(ray->IsHolding());
    EXPECT_TRUE(parcel->GetComponent<PickUp>()->pickUp);
    EXPECT_TRUE(ik->Activate);
    EXPECT_FALSE(enterExit->canEnterVehicle);
    EXPECT_TRUE(d.Logged("Parcel"));
    EXPECT_TRUE(d.Logged("Shooting Ray"));
    Use();
    EXPECT_FALSE(ray->IsHolding());
    EXPECT_FALSE(parcel->GetComponent<PickUp>()->pickUp);
    EXPECT_FALSE(ik->Activate);
    EXPECT_TRUE(enterExit->canEnterVehicle);
}

// The red development line from the picker to what it hit, only with the switch on and only on a hit.
TEST_F(RayPicker, TheDebugSwitchDrawsARedLineToTheHit) {
    player->transform().SetPosition({0, 0.5f, 0});
    Box("Wall", {0, 0.5f, 2}, {2, 2, 0.5f});
    d.t().Step();
    Use(); // switch off
    EXPECT_TRUE(engine::DebugLines::Live().empty());
    ray->drawDebugLine = true;
    ray->range = 1.0f;
    Use(); // a miss: the wall's face is 1.75 away
    EXPECT_TRUE(engine::DebugLines::Live().empty());
    ray->range = 3.0f;
    // With the range back at 3 the same ray meets the wall. Its near face is at 2 - 0.5 / 2 =
    // 1.75, so the line runs from the player at height 0.5 to (0, 0.5, 1.75).
    Use();
    ASSERT_EQ(engine::DebugLines::Live().size(), 1u);
    const engine::DebugLine line = engine::DebugLines::Live().front();
    EXPECT_EQ(line.color, glm::vec4(1, 0, 0, 1));
    EXPECT_LT(glm::length(line.from - glm::vec3(0, 0.5f, 0)), 1e-4f);
    EXPECT_LT(glm::length(line.to - glm::vec3(0, 0.5f, 1.75f)), 1e-3f);
    d.t().RunFor(1.2);
    EXPECT_TRUE(engine::DebugLines::Live().empty()) << "gone after its second";
}

TEST_F(RayPicker, AHitOnSomethingElseLogsItsNameAndPicksNothing) {
    Box("Wall", {0, 0, 2}, {2, 2, 0.5f});
    d.t().Step();
    // The wall is Untagged and has no PickUp, so the hit is logged by name but the player's state
    // stays as it was.
    Use();
    EXPECT_TRUE(d.Logged("Wall"));
    EXPECT_FALSE(ray->IsHolding());
    EXPECT_TRUE(enterExit->canEnterVehicle);
}

TEST_F(RayPicker, TheEveryFrameLineFollowsTheLogSwitch) {
    // Counts the lines that read exactly True or False, so that other information lines do not
    // disturb the sum.
    const auto holdingLines = [&] {
        std::size_t n = 0;
        for (const std::string& line : d.InfoLines()) {
            n += line == "False" || line == "True" ? 1 : 0;
        }
        return n;
    };
    SharedUtils::EnableLogs = false;
    // The log may already hold such lines from the setup, so the checks compare against this
    // count. Five steps must add none with the switch off and five, one per frame, with it on.
    const std::size_t before = holdingLines();
    d.t().Step(5);
    EXPECT_EQ(holdingLines(), before);
    SharedUtils::EnableLogs = true;
    d.t().Step(5);
    EXPECT_EQ(holdingLines(), before + 5u);
}

} // namespace
