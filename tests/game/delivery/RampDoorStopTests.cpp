// Ramps and the input dispatcher, doors, stop zones and the control panels.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/Instantiate.h"
#include "engine/data/Resources.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Image.h"
#include "game/delivery/ControlsActivate.h"
#include "game/delivery/DetectObject.h"
#include "game/delivery/DetectRamp.h"
#include "game/delivery/Detection.h"
#include "game/delivery/Door.h"
#include "game/delivery/Ramp.h"
#include "game/delivery/Rotate.h"
#include "game/delivery/StopVehicle.h"
#include "game/delivery/TruckEnterExit.h"
#include "platform/input/VirtualInput.h"
#include "platform/vehicle/VehicleController.h"
#include "tests/game/delivery/DeliveryTestSupport.h"

using deliverytest::Box;
using deliverytest::DeliveryWorld;
using deliverytest::Parcel;
using engine::GameObject;

namespace {

// A player with both detectors and the dispatcher, standing at the origin; ramps are placed on it.
class Ramps : public ::testing::Test {
protected:
    Ramps() {
        GameObject* player = GameObject::Create("Delivery_Boy");
        GameObject* pickObject = Box("PickDetector", {0, 0, 0}, {1, 1, 1}, true);
        pickObject->transform().SetParent(&player->transform());
        picker = pickObject->AddComponent<DetectObject>();
        picker->Player = engine::Ref<GameObject>(player);
        GameObject* rampObject = Box("RampDetector", {0, 0, 0}, {1, 1, 1}, true);
        rampObject->transform().SetParent(&player->transform());
        detector = rampObject->AddComponent<DetectRamp>();
        auto* dispatch = player->AddComponent<Detection>();
        dispatch->Object = engine::Ref<GameObject>(pickObject);
        dispatch->Ramp = engine::Ref<GameObject>(rampObject);
        d.t().Step();
    }
    // The incline is assigned before the step, because the ramp hides it within its first step. A
    // ramp made at the origin is already inside the detector when this returns, so canOpen can be
    // checked right away.
    Ramp* MakeRamp(const std::string& name, const glm::vec3& at) {
        GameObject* go = Box(name, at, {1, 1, 0.2f});
        auto* ramp = go->AddComponent<Ramp>();
        GameObject* incline = GameObject::Create(name + "Incline");
        ramp->Incline = engine::Ref<GameObject>(incline);
        d.t().Step();
        return ramp;
    }
    void Press(const char* button, int frames = 1) {
        platform::VirtualInput::Press(button);
        d.t().Step(frames);
    }

    DeliveryWorld d;
    DetectObject* picker = nullptr;
    DetectRamp* detector = nullptr;
};

// Opening switches the ramp's collider off for about a second, and canOpen is false until it
// returns. The press in that gap finds nothing in range and is not kept for later: the incline
// still shows once the collider is back, which a late close would have hidden.
TEST_F(Ramps, ThePressTogglesThroughTheColliderGap) {
    Ramp* ramp = MakeRamp("RampA", {0, 0, 0});
    EXPECT_EQ(ramp->gameObject().tag, "Ramp");
    EXPECT_TRUE(detector->canOpen);
    EXPECT_FALSE(ramp->Incline->activeSelf());

    Press("Ramp");
    EXPECT_TRUE(ramp->IsOpen());
    EXPECT_FALSE(detector->canOpen);
    Press("Ramp", 10); // inside the one-second gap: nothing
    EXPECT_TRUE(ramp->IsOpen());
    d.t().RunFor(1.0);
    EXPECT_TRUE(detector->canOpen) << "the collider came back and entered afresh";
    EXPECT_TRUE(ramp->Incline->activeSelf());

    Press("Ramp");
    EXPECT_FALSE(ramp->IsOpen());
    EXPECT_FALSE(ramp->Incline->activeSelf()) << "hidden at once on closing";
}

TEST_F(Ramps, APressAtAClosedSecondRampOpensIt) {
    Ramp* a = MakeRamp("RampA", {0, 0, 0});
    Press("Ramp");
    ASSERT_TRUE(a->IsOpen());
    a->transform().SetPosition({30, 0, 0});
    d.t().RunFor(1.2);
    Ramp* b = MakeRamp("RampB", {0, 0, 0});
    ASSERT_TRUE(detector->canOpen);
    Press("Ramp");
    EXPECT_TRUE(b->IsOpen()) << "the ramp's own state decides, not the detector's last action";
    EXPECT_TRUE(a->IsOpen());
}

// The incline appears about a second after opening. Closing has to cancel that pending step as
// well; the 1.5 seconds run past the moment at which it would have shown.
TEST_F(Ramps, CloseWithinASecondOfOpenKeepsTheInclineHidden) {
    Ramp* ramp = MakeRamp("RampA", {0, 0, 0});
    ramp->Open();
    d.t().Step(10);
    ramp->Close();
    d.t().RunFor(1.5);
    EXPECT_FALSE(ramp->Incline->activeSelf());
}

TEST_F(Ramps, PickIsIgnoredWhileARampIsInRange) {
    GameObject* parcel = Parcel("Parcel", {0, 0, 0});
    MakeRamp("RampA", {0, 0, 0});
    ASSERT_TRUE(picker->canPick);
    Press("Pick");
    EXPECT_FALSE(picker->isHolding);
    // The parcel is put back in place before the second press, so the missing ramp is the one
    // difference between the two. The step lets the detector notice that the ramp has left.
    parcel->transform().SetPosition({0, 0, 0});
    GameObject::Find("RampA")->transform().SetPosition({40, 0, 0});
    d.t().Step();
    Press("Pick");
    EXPECT_TRUE(picker->isHolding) << "with the ramp gone the same press picks";
}

// The detector goes by tag alone, so canOpen is set even for this object. The missing component
// comes to light at the press, which logs one warning and clears canOpen.
TEST_F(Ramps, ARampTaggedObjectWithoutRampIsLoggedAndSkipped) {
    Box("Fake", {0, 0, 0}, {1, 1, 0.2f}, false, "Ramp");
    d.t().Step();
    ASSERT_TRUE(detector->canOpen);
    Press("Ramp");
    EXPECT_EQ(d.Warnings(), 1u);
    EXPECT_FALSE(detector->canOpen);
}

TEST(Ramp, OpeningPutsTheDeliveryBoyAtItsPlayerPosition) {
    DeliveryWorld d;
    GameObject* boy = GameObject::Create("Delivery_Boy");
    GameObject* spot = GameObject::Create("Spot");
    spot->transform().SetPosition({4, 0, -3});
    auto* ramp = Box("Ramp", {0, 0, 0}, {1, 1, 1})->AddComponent<Ramp>();
    ramp->PlayerPosition = engine::Ref<GameObject>(spot);
    d.t().Step();
    ramp->Open();
    EXPECT_EQ(boy->transform().position(), glm::vec3(4, 0, -3));
    // The move and the switched-off collider are checked without a step, so Open must do both at
    // once; the collider returns within 1.05 seconds.
    EXPECT_FALSE(ramp->GetComponent<engine::BoxCollider>()->enabled());
    d.t().RunFor(1.05);
    EXPECT_TRUE(ramp->GetComponent<engine::BoxCollider>()->enabled());
}

// The crate comes first to show that the trigger goes by tag. Both then leave, and the five steps
// would reveal a door that closes again on exit.
TEST(Door, OpensForGoodWhenThePlayerWalksIn) {
    DeliveryWorld d;
    GameObject* doorObject = Box("Door", {0, 0, 0}, {2, 2, 2});
    auto* door = doorObject->AddComponent<Door>();
    d.t().Step();
    EXPECT_EQ(doorObject->tag, "Door");
    EXPECT_TRUE(doorObject->GetComponent<engine::BoxCollider>()->isTrigger);
    GameObject* other = Box("Crate", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, false, "Pickable");
    d.t().Step();
    EXPECT_FALSE(door->Open);
    GameObject* player = Box("Boy", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, false, "Player");
    d.t().Step();
    EXPECT_TRUE(door->Open);
    player->transform().SetPosition({10, 0, 0});
    other->transform().SetPosition({10, 0, 0});
    d.t().Step(5);
    EXPECT_TRUE(door->Open);
}

// --- stop zones ----------------------------------------------------------------------------------

TEST(StopVehicle, StopsATruckOncePerPassForThreeSeconds) {
    DeliveryWorld d;
    auto* zone = Box("Stop", {0, 0, 0}, {4, 4, 4}, true)->AddComponent<StopVehicle>();
    GameObject* truck = Box("Truck", {20, 0, 0}, {1, 1, 1}, false, "Vehicle");
    auto* controller = truck->AddComponent<platform::VehicleController>();
    controller->brakeInput = 0.7f;
    d.t().Step();

    truck->transform().SetPosition({0, 0, 0});
    d.t().Step();
    EXPECT_FALSE(controller->canBeControlled);
    EXPECT_FLOAT_EQ(controller->brakeInput, 0.0f);
    EXPECT_FALSE(zone->Armed());
    // 2.9 seconds are still within the stop and 3.1 in total are past it, which brackets the three
    // seconds without depending on the exact frame.
    d.t().RunFor(2.9);
    EXPECT_FALSE(controller->canBeControlled);
    d.t().RunFor(0.2);
    EXPECT_TRUE(controller->canBeControlled) << "control is back after three seconds";

    d.t().RunFor(2.0); // still inside: not stopped again
    EXPECT_TRUE(controller->canBeControlled);
    // Leaving is what arms the zone again, not the end of the wait. The second entry below then
    // stops the truck as the first did.
    truck->transform().SetPosition({20, 0, 0});
    d.t().Step();
    EXPECT_TRUE(zone->Armed());
    truck->transform().SetPosition({0, 0, 0});
    d.t().Step();
    EXPECT_FALSE(controller->canBeControlled) << "a new pass stops it again";

    // Entry, end of the wait, exit, second entry. The second wait has not run out when the lines
    // are read, so it adds no line of its own.
    const std::vector<std::string> expected{"Disabled ColliderTrue", "YES WAIT IS COMPLETE",
                                            "Enabled ColliderTrue", "Disabled ColliderTrue"};
    std::vector<std::string> seen;
    for (const std::string& line : d.InfoLines()) {
        if (line.find("Collider") != std::string::npos || line.find("WAIT") != std::string::npos) {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, expected);
}

TEST(StopVehicle, AVehicleWithoutControllerIsLoggedAndSkipped) {
    DeliveryWorld d;
    auto* zone = Box("Stop", {0, 0, 0}, {4, 4, 4}, true)->AddComponent<StopVehicle>();
    d.t().Step();
    Box("Cart", {0, 0, 0}, {1, 1, 1}, false, "Vehicle");
    d.t().Step();
    // The zone stays armed, so a cart it could not stop does not use up the stop for the next
    // truck.
    EXPECT_TRUE(zone->Armed());
    EXPECT_EQ(d.Warnings(), 1u);
}

TEST(ControlsActivate, ThePlayerPanelShowsExactlyWhileTheTruckPanelIsHidden) {
    DeliveryWorld d;
    GameObject* foot = GameObject::Create("PlayerControls");
    GameObject* truck = GameObject::Create("TruckControls");
    auto* controls = GameObject::Create("Controls")->AddComponent<ControlsActivate>();
    controls->PlayerControls = engine::Ref<GameObject>(foot);
    controls->TruckControls = engine::Ref<GameObject>(truck);
    d.t().Step();
    // Both panels start active; the first step settles it in favour of the truck panel. The player
    // panel follows one step after the truck panel is hidden.
    EXPECT_FALSE(foot->activeSelf());
    truck->SetActive(false);
    d.t().Step();
    EXPECT_TRUE(foot->activeSelf());
}

} // namespace

namespace {

// The shipped door and delivery boy: the boy walks at the door; it opens for the player and stays a
// wall for anyone else.
struct DoorWalkCase {
    const char* name;
    const char* boyTag;
    bool passes;
};

class DoorWalk : public ::testing::TestWithParam<DoorWalkCase> {};

TEST_P(DoorWalk, ThePanelBlocksUntilThePlayerOpensIt) {
    DeliveryWorld d;
    engine::Instantiate(*engine::Resources::Load<GameObject>("Quorvane/Delivery/Ground"));
    engine::Instantiate(*engine::Resources::Load<GameObject>("Quorvane/Delivery/Door"), glm::vec3(0, 0, 4),
                        glm::quat(1, 0, 0, 0));
    GameObject* boy =
        engine::Instantiate(*engine::Resources::Load<GameObject>("Quorvane/Delivery/DeliveryBoy"),
                            glm::vec3(0, 0, 0), glm::quat(1, 0, 0, 0));
    d.t().Step();
    // The tag is replaced after the prefab is built, so both rows use the same boy and differ in
    // nothing but the tag.
    boy->tag = GetParam().boyTag;
    engine::Input::SetAxisOverride("Vertical", 1.0f);
    d.t().RunFor(3.0);
    engine::Input::SetAxisOverride("Vertical", std::numeric_limits<float>::quiet_NaN());
    const float z = boy->transform().position().z;
    // The door stands at z = 4. The passing boy must be clearly beyond it; for the stranger the
    // lower limit of 2.5 proves that he walked up to the panel and was held there, not that he
    // failed to move.
    if (GetParam().passes) {
        EXPECT_GT(z, 5.0f) << "walked through the open door";
    } else {
        EXPECT_LT(z, 3.7f) << "stopped by the closed panel";
        EXPECT_GT(z, 2.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Tags, DoorWalk,
                         ::testing::Values(DoorWalkCase{"Player", "Player", true},
                                           DoorWalkCase{"Stranger", "Untagged", false}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

namespace {

TEST(Rotate, SpinsAboutItsOwnUpAxisTenDegreesASecondPerUnitOfSpeed) {
    struct Case {
        float speed;
        float degreesAfterOneSecond;
    };
    for (const Case c : {Case{1.0f, 10.0f}, Case{4.5f, 45.0f}, Case{-2.0f, -20.0f}}) {
        DeliveryWorld d;
        GameObject* go = GameObject::Create("Spinner");
        // Tilted by 90 degrees so that the object's own up axis differs from the world's; a spin
        // about the world axis would then fail the check on up.
        go->transform().SetEulerAngles({90, 0, 0});
        const glm::vec3 up = go->transform().up();
        go->AddComponent<Rotate>()->speed = c.speed;
        d.t().RunFor(1.0);
        EXPECT_NEAR(glm::dot(go->transform().up(), up), 1.0f, 1e-4f) << "the axis stays put";
        // Multiplying by the inverse of the starting rotation leaves just the turn made since, in
        // world axes. Its vector part is the axis times the sine of half the angle, so the dot
        // product with up gives a signed sine: for speed 4.5 that is sin 22.5 = 0.383, and twice
        // the arcsine is 45 degrees. Speed -2 gives -20, so the direction is checked too. The
        // clamp keeps rounding from pushing the value outside the range of asin.
        const glm::quat turn =
            go->transform().rotation() * glm::inverse(glm::quat(glm::radians(glm::vec3(90, 0, 0))));
        const float degrees = glm::degrees(
            2.0f * std::asin(glm::clamp(glm::dot(glm::vec3(turn.x, turn.y, turn.z), up), -1.0f, 1.0f)));
        EXPECT_NEAR(degrees, c.degreesAfterOneSecond, 0.5f) << c.speed;
    }
}

// The first step hides the image; Show and Hide then act at once, with no step in between.
TEST(TruckEnterExit, TheButtonStartsHiddenAndFollowsShowAndHide) {
    DeliveryWorld d;
    GameObject* button = GameObject::Create("EnterButton");
    auto* image = button->AddComponent<engine::Image>();
    auto* enter = GameObject::Create("Truck")->AddComponent<TruckEnterExit>();
    enter->CarEnterButton = engine::Ref<engine::Image>(image);
    d.t().Step();
    EXPECT_FALSE(image->enabled());
    enter->Show();
    EXPECT_TRUE(image->enabled());
    enter->Hide();
    EXPECT_FALSE(image->enabled());
}

} // namespace
