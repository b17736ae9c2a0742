// The truck on the raycast vehicle, getting in and out, brake zones, and the walking character,
// all on flat ground driven by the virtual axes on the manual clock.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"
#include "platform/input/VirtualInput.h"
#include "platform/vehicle/BrakeZone.h"
#include "platform/vehicle/CharacterMotor.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleEnterExit.h"
#include "platform/vehicle/WheelCamera.h"

using engine::GameObject;
using platform::VehicleController;

namespace {

// Frames of 0.02 s on the manual clock: RunFor(1.0) is about 50 frames and Step(5) covers 0.1 s.
engine::testkit::TestWorld::Options OneStepPerFrame() {
    engine::testkit::TestWorld::Options o;
    o.frameSeconds = 0.02;
    return o;
}

// A static box whose centre is put at `at`. The position is set after parenting and is a world
// position, so truck parts add the truck's 0.3 m height themselves. A caller that wants the box to
// move adds a Rigidbody to the result.
GameObject* Solid(const std::string& name, const glm::vec3& at, const glm::vec3& size,
                  GameObject* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent != nullptr ? &parent->transform() : nullptr);
    go->transform().SetPosition(at);
    go->AddComponent<engine::BoxCollider>()->size = size;
    return go;
}

// The truck's nose points along +z and its driver's side is -x. The player waits beside that door,
// so a test can call GetIn() straight away.
class Driving : public ::testing::Test {
protected:
    Driving() : t(OneStepPerFrame()) {
        // Centre -0.5 and height 1 put the top face at y = 0, the height the tests treat as
        // ground.
        Solid("Ground", {0, -0.5f, 0}, {600, 1, 600});
        truckObject = GameObject::Create("Truck");
        truckObject->tag = "Vehicle";
        truckObject->transform().SetPosition({0, 0.3f, 0});
        auto* chassis = truckObject->AddComponent<engine::BoxCollider>();
        chassis->center = {0, 0.85f, 0};
        // Half sizes 1.2 and 3.3 are the truck's outline in its own space. The later limits on
        // local x and z come from them. The top face, 0.85 + 0.3 = 1.15, is the floor of the bed.
        chassis->size = {2.4f, 0.6f, 6.6f};
        auto* body = truckObject->AddComponent<engine::Rigidbody>();
        body->mass = 1500.0f;
        Solid("Cab", {0, 0.3f + 1.8f, 2.5f}, {2.4f, 1.4f, 1.6f}, truckObject);
        // The bed's rails and tailgate.
        Solid("RailLeft", {-1.15f, 0.3f + 1.45f, -0.8f}, {0.1f, 0.6f, 5.0f}, truckObject);
        Solid("RailRight", {1.15f, 0.3f + 1.45f, -0.8f}, {0.1f, 0.6f, 5.0f}, truckObject);
        // Rails and tailgate stand on the chassis top: local y 1.45 - 0.3 = 1.15, reaching up to
        // 1.75.
        Solid("Tailgate", {0, 0.3f + 1.45f, -3.25f}, {2.4f, 0.6f, 0.1f}, truckObject);
        truck = truckObject->AddComponent<VehicleController>();
        panel = GameObject::Create("TruckControls");
        // Starts hidden, so that a test can see it shown on getting in and hidden again on getting
        // out.
        panel->SetActive(false);
        truck->controlPanel = engine::Ref<GameObject>(panel);

        player = GameObject::Create("Delivery_Boy");
        player->tag = "Player";
        // The player's box is 0.6 wide, so its near side is at x = -1.5, leaving 0.3 m to the
        // chassis at -1.2.
        player->transform().SetPosition({-1.8f, 0.0f, 1.8f});
        auto* box = player->AddComponent<engine::BoxCollider>();
        box->center = {0, 0.85f, 0};
        box->size = {0.6f, 1.7f, 0.6f};
        auto* pb = player->AddComponent<engine::Rigidbody>();
        pb->mass = 70.0f;
        // Keeps the body upright while leaving yaw free for turning.
        pb->constraints =
            engine::RigidbodyConstraints::FreezeRotationX | engine::RigidbodyConstraints::FreezeRotationZ;
        enterExit = player->AddComponent<platform::VehicleEnterExit>();
        t.RunFor(1.0); // settle on the suspension
    }
    // The overrides are set through static calls and do not belong to the fixture. NaN, which is
    // no axis position, replaces the last pedal and wheel values so that they do not carry over
    // into the next test.
    ~Driving() override {
        Pedal(std::numeric_limits<float>::quiet_NaN());
        Wheel(std::numeric_limits<float>::quiet_NaN());
    }
    static void Pedal(float v) { engine::Input::SetAxisOverride("Vertical", v); }
    static void Wheel(float v) { engine::Input::SetAxisOverride("Horizontal", v); }
    // One press followed by one frame to handle it. The same press gets the player in or out,
    // depending on where they are.
    void Use() {
        platform::VirtualInput::Press("Use");
        t.Step();
    }
    // A failed ASSERT returns from this helper, not from the test that called it.
    void GetIn() {
        Use();
        ASSERT_TRUE(truck->HasDriver());
    }
    glm::vec3 Position() const { return truckObject->transform().position(); }
    // Yaw in radians, 0 along +z and growing towards +x: a nose along +x gives atan2(1, 0), about
    // 1.57. It jumps at ±π, so subtracting two headings holds only for turns that do not cross
    // that point.
    float Heading() const {
        const glm::vec3 f = truckObject->transform().forward();
        return std::atan2(f.x, f.z);
    }

    engine::testkit::TestWorld t;
    GameObject* truckObject = nullptr;
    VehicleController* truck = nullptr;
    GameObject* panel = nullptr;
    GameObject* player = nullptr;
    platform::VehicleEnterExit* enterExit = nullptr;
};

TEST_F(Driving, RestsOnItsWheelsAndHoldsStillWithoutADriver) {
    for (int w = 0; w < 4; ++w) {
        EXPECT_TRUE(truck->WheelGrounded(w)) << w;
    }
    Pedal(1.0f);
    t.RunFor(1.0);
    // The y parts cancel, so this measures horizontal drift from the origin and ignores how far
    // the suspension sank.
    EXPECT_LT(glm::length(Position() - glm::vec3(0, Position().y, 0)), 0.05f) << "no driver, no throttle";
}

TEST_F(Driving, AcceleratesBrakesAndReverses) {
    GetIn();
    EXPECT_FALSE(player->activeSelf());
    EXPECT_TRUE(panel->activeSelf());
    Pedal(1.0f);
    t.RunFor(1.0);
    const float early = truck->ForwardSpeed();
    t.RunFor(2.0);
    const float later = truck->ForwardSpeed();
    EXPECT_GT(early, 1.0f);
    EXPECT_GT(later, early + 2.0f) << "keeps accelerating";
    EXPECT_GT(Position().z, 5.0f);

    Pedal(-1.0f);
    // 0.1 s is too short for the truck to stop, so the pedal still points against the motion when
    // the inputs are read.
    t.Step(5);
    EXPECT_GT(truck->brakeInput, 0.9f) << "against the motion the pedal brakes";
    EXPECT_FLOAT_EQ(truck->throttleInput, 0.0f);
    ASSERT_TRUE(t.RunUntil([&] { return truck->ForwardSpeed() < 0.5f; }, 6.0));
    // The pedal stays at -1 throughout: the same input that braked now drives backwards.
    t.RunFor(2.0);
    EXPECT_LT(truck->ForwardSpeed(), -1.0f) << "from a standstill it reverses";
}

TEST_F(Driving, SteersRightWithLessLockAtSpeedAndStaysUpright) {
    GetIn();
    // Read at a standstill as the reference for the smaller lock expected after four seconds of
    // full throttle.
    const float lockStanding = truck->SteerLock();
    Pedal(1.0f);
    t.RunFor(4.0);
    EXPECT_LT(truck->SteerLock(), lockStanding - 5.0f);
    const float before = Heading();
    Wheel(0.5f);
    t.RunFor(3.0);
    const float turned = Heading() - before;
    EXPECT_GT(turned, 0.2f) << "a right turn swings the nose towards +x";
    // An up.y of 0.9 is a tilt of about 26 degrees.
    EXPECT_GT(truckObject->transform().up().y, 0.9f) << "a gentle turn does not tip the truck";
    for (int w = 0; w < 4; ++w) {
        EXPECT_TRUE(truck->WheelGrounded(w)) << w;
    }
}

TEST_F(Driving, WithoutControlTheInputIsIgnoredAndTheTruckStops) {
    GetIn();
    Pedal(1.0f);
    t.RunFor(2.0);
    truck->canBeControlled = false;
    // Cleared so the check below can tell that the truck stops without the controller writing to
    // this field. The pedal axis is still fully forward all the while.
    truck->brakeInput = 0.0f;
    ASSERT_TRUE(t.RunUntil([&] { return std::abs(truck->ForwardSpeed()) < 0.1f; }, 5.0));
    const glm::vec3 stopped = Position();
    t.RunFor(1.0);
    EXPECT_LT(glm::length(Position() - stopped), 0.05f);
    EXPECT_FLOAT_EQ(truck->brakeInput, 0.0f) << "the pedal is left as the stop zone set it";
    truck->canBeControlled = true;
    t.RunFor(1.0);
    // No new Pedal() call is needed: the axis was held at 1, and takes effect again once control
    // returns.
    EXPECT_GT(truck->ForwardSpeed(), 1.0f);
}

TEST_F(Driving, EnterNeedsPermissionAndTheDoorAndLeavingPutsThePlayerBesideOnTheGround) {
    enterExit->canEnterVehicle = false;
    Use();
    EXPECT_FALSE(truck->HasDriver());
    enterExit->canEnterVehicle = true;
    player->transform().SetPosition({8, 0, 0});
    // Lets a frame pass with the player at the new place before the press is tried there.
    t.Step();
    Use();
    EXPECT_FALSE(truck->HasDriver()) << "too far from the driver's door";
    player->transform().SetPosition({-1.8f, 0.0f, 1.8f});
    t.Step();
    GetIn();
    // Extra frames in which a press handled twice would show up as the driver leaving again.
    t.Step(3);
    EXPECT_TRUE(truck->HasDriver()) << "the press that got in does not also get out";

    Use();
    EXPECT_FALSE(truck->HasDriver());
    EXPECT_TRUE(player->activeSelf());
    EXPECT_FALSE(panel->activeSelf());
    const glm::vec3 at = player->transform().position();
    EXPECT_NEAR(at.y, 0.0f, 0.05f) << "on the ground";
    const glm::vec3 local = truckObject->transform().InverseTransformPoint(at);
    EXPECT_LT(local.x, -1.2f) << "on the driver's side";
    // The player has just been moved by transform, so the colliders are brought up to date before
    // the query.
    engine::Physics::SyncTransforms();
    // Half extents close to the player's own box, spanning 0.1 to 1.7 m above the feet. Starting
    // above y = 0 keeps the ground out of the result, so any collider other than the player's is
    // something they were put into.
    for (engine::Collider* c : engine::Physics::OverlapBox(at + glm::vec3(0, 0.9f, 0), {0.3f, 0.8f, 0.3f})) {
        EXPECT_TRUE(&c->gameObject() == player) << "inside " << c->gameObject().name;
    }
}

// What the scene's enter button listens to: "in reach" exactly while getting in is possible.
TEST_F(Driving, TheReachEventsSayWhenGettingInIsPossible) {
    // Shared with the listeners: the world's tear-down after the test still says "out".
    const auto said = std::make_shared<std::string>();
    enterExit->onVehicleInReach.AddListener([said] { *said += "in "; });
    enterExit->onVehicleOutOfReach.AddListener([said] { *said += "out "; });
    EXPECT_TRUE(enterExit->VehicleInReach()) << "the fixture stands the player at the door";
    player->transform().SetPosition({8, 0, 0});
    t.Step(2);
    player->transform().SetPosition({-1.8f, 0.0f, 1.8f});
    t.Step(2);
    enterExit->canEnterVehicle = false; // carrying a box
    t.Step(2);
    enterExit->canEnterVehicle = true;
    t.Step(2);
    GetIn();
    t.Step(2);
    Use(); // out again, beside the door
    t.Step(2);
    EXPECT_FALSE(truck->HasDriver());
    // The first "in" came while the fixture settled, before the listeners were added, so the
    // record opens with "out". The pairs are: walking off and back, permission withdrawn and
    // returned, getting in and getting out.
    EXPECT_EQ(*said, "out in out in out in ");
}

// A person walking into a parked truck does not shove it along: the walk pushes with a bounded
// force, well under what the parking brake holds (it once pushed 1.8 t off at 2.5 m/s²).
TEST_F(Driving, APlayerWalkingIntoTheParkedTruckDoesNotPushItAway) {
    // With nobody driving, the Vertical axis that Pedal() sets moves the walker instead of the
    // truck.
    player->AddComponent<platform::CharacterMotor>();
    struct Case {
        const char* where;
        glm::vec3 from;
        float yaw; // degrees, 0 along +z
    };
    // Both starts face the truck with a short gap: from z = -5 the player's front is at -4.7, 1.4
    // m from the tail at -3.3; from x = -3.5 it is 2 m from the side at -1.2. Most of the three
    // seconds is therefore spent pushing.
    const Case cases[] = {
        {"into the tailgate", {0.0f, 0.0f, -5.0f}, 0.0f},
        {"into the driver's side", {-3.5f, 0.0f, 0.0f}, 90.0f},
    };
    for (const Case& c : cases) {
        player->transform().SetPositionAndRotation(c.from, glm::quat(glm::radians(glm::vec3(0, c.yaw, 0))));
        // The same player serves both cases, so speed left from the first must not carry into the
        // second.
        player->GetComponent<engine::Rigidbody>()->SetVelocity({0, 0, 0});
        player->SetActive(false);
        player->SetActive(true);
        t.RunFor(0.3);
        // Taken after the short settling run, so that only movement during the walk counts.
        const glm::vec3 parked = Position();
        Pedal(1.0f);
        t.RunFor(3.0);
        Pedal(0.0f);
        t.RunFor(0.5);
        EXPECT_LT(glm::length(Position() - parked), 0.05f) << c.where;
        const glm::vec3 local =
            truckObject->transform().InverseTransformPoint(player->transform().position());
        // Tests the player's centre against the chassis outline less 0.1 m. Being outside on one
        // axis is enough, since the player may stand beside or behind the truck.
        EXPECT_TRUE(std::abs(local.x) > 1.1f || std::abs(local.z) > 3.2f)
            << c.where << ": walked into the truck";
    }
}

TEST_F(Driving, LeavingAvoidsABlockedDoorSide) {
    // Spans x -3.2 to -2.0 and z -6 to 6, leaving 0.8 m between the wall and the chassis along the
    // whole driver's side.
    Solid("Wall", {-2.6f, 1, 0}, {1.2f, 2, 12});
    player->transform().SetPosition({-1.8f, 0.0f, 1.8f});
    t.Step();
    GetIn();
    t.Step();
    Use();
    ASSERT_FALSE(truck->HasDriver());
    const glm::vec3 local = truckObject->transform().InverseTransformPoint(player->transform().position());
    // The rejected area covers the wall and also the narrow gap between it and the truck.
    EXPECT_FALSE(local.x < -1.2f && local.x > -3.2f && std::abs(local.z) < 6.0f) << "not in the wall";
}

TEST_F(Driving, ParcelsOnTheBedStayOnWhileItDrives) {
    std::vector<GameObject*> parcels;
    for (int i = 0; i < 3; ++i) {
        // Centres at x -0.6, 0 and 0.6 with 0.5 m boxes leave 0.1 m between neighbours.
        GameObject* p =
            Solid("Parcel" + std::to_string(i), {-0.6f + 0.6f * i, 1.8f, -1.5f}, {0.5f, 0.5f, 0.5f});
        p->AddComponent<engine::Rigidbody>()->mass = 5.0f;
        parcels.push_back(p);
    }
    // Lets the parcels drop onto the bed and come to rest before the truck moves.
    t.RunFor(1.0);
    GetIn();
    Pedal(0.6f);
    t.RunFor(4.0);
    Wheel(0.3f);
    t.RunFor(2.0);
    Wheel(0.0f);
    Pedal(-1.0f);
    t.RunUntil([&] { return truck->ForwardSpeed() < 0.3f; }, 6.0);
    // Guards against passing with a truck that hardly drove.
    ASSERT_GT(glm::length(Position()), 10.0f);
    for (GameObject* p : parcels) {
        const glm::vec3 local = truckObject->transform().InverseTransformPoint(p->transform().position());
        EXPECT_LT(std::abs(local.x), 1.2f) << p->name;
        EXPECT_LT(std::abs(local.z), 3.3f) << p->name;
        // A parcel lying on the bed has its centre near local y 1.15 + 0.25 = 1.4, while one on
        // the ground would be far below 1.0.
        EXPECT_GT(local.y, 1.0f) << p->name << " fell off the bed";
    }
}

TEST_F(Driving, ABrakeZoneHoldsTheTruckNearItsTargetSpeed) {
    // Covers z 20 to 100, and as a trigger it lets the truck through.
    GameObject* zone = Solid("Zone", {0, 1, 60}, {20, 4, 80});
    zone->GetComponent<engine::BoxCollider>()->isTrigger = true;
    zone->AddComponent<platform::BrakeZone>()->targetSpeed = 20.0f;
    GetIn();
    Pedal(1.0f);
    t.RunUntil([&] { return Position().z > 40.0f; }, 20.0);
    // By now the truck is 20 m into the zone. Even at 26 km/h, about 7.2 m/s, two seconds add
    // under 15 m, so it is still well inside when the speed is read.
    t.RunFor(2.0);
    EXPECT_TRUE(truck->speedLimitKmh.has_value());
    EXPECT_LT(truck->SpeedKmh(), 26.0f);
    // The lower bound catches a zone that brakes the truck to a halt instead of holding a speed.
    EXPECT_GT(truck->SpeedKmh(), 10.0f);
}

TEST_F(Driving, TheWheelCameraWatchesItsWheelFromBeside) {
    GameObject* cam = GameObject::Create("WheelCam");
    auto* watcher = cam->AddComponent<platform::WheelCamera>();
    watcher->vehicle = engine::Ref<VehicleController>(truck);
    watcher->wheel = 2;
    GetIn();
    Pedal(1.0f);
    t.RunFor(2.0);
    const glm::vec3 wheel = truck->WheelPosition(2);
    const glm::vec3 local = truckObject->transform().InverseTransformPoint(wheel);
    EXPECT_LT(local.x, 0.0f) << "rear left";
    EXPECT_LT(local.z, 0.0f);
    const glm::vec3 toWheel = glm::normalize(wheel - cam->transform().position());
    // For unit vectors 0.98 allows about 11 degrees off the line to the wheel, checked while the
    // truck is moving.
    EXPECT_GT(glm::dot(cam->transform().forward(), toWheel), 0.98f) << "looks at the wheel";
    EXPECT_LT(glm::length(wheel - cam->transform().position()), 2.5f);
}

// --- on foot -------------------------------------------------------------------------------------

class Walking : public ::testing::Test {
protected:
    Walking() : t(OneStepPerFrame()) {
        Solid("Ground", {0, -0.5f, 0}, {200, 1, 200});
        boy = GameObject::Create("Delivery_Boy");
        auto* box = boy->AddComponent<engine::BoxCollider>();
        box->center = {0, 0.85f, 0};
        box->size = {0.6f, 1.7f, 0.6f};
        auto* body = boy->AddComponent<engine::Rigidbody>();
        body->mass = 70.0f;
        body->constraints =
            engine::RigidbodyConstraints::FreezeRotationX | engine::RigidbodyConstraints::FreezeRotationZ;
        boy->AddComponent<platform::CharacterMotor>();
        t.RunFor(0.5);
    }
    ~Walking() override {
        engine::Input::SetAxisOverride("Vertical", std::numeric_limits<float>::quiet_NaN());
        engine::Input::SetAxisOverride("Horizontal", std::numeric_limits<float>::quiet_NaN());
    }
    glm::vec3 At() const { return boy->transform().position(); }

    engine::testkit::TestWorld t;
    GameObject* boy = nullptr;
};

TEST_F(Walking, WalksForwardAndTurnsRight) {
    engine::Input::SetAxisOverride("Vertical", 1.0f);
    t.RunFor(1.0);
    EXPECT_NEAR(At().z, 3.5f, 0.6f);
    EXPECT_NEAR(At().x, 0.0f, 0.05f) << boy->transform().forward().x;
    // Stops the walk so that the turn is made on the spot.
    engine::Input::SetAxisOverride("Vertical", 0.0f);
    engine::Input::SetAxisOverride("Horizontal", 1.0f);
    t.RunFor(0.6);
    const glm::vec3 f = boy->transform().forward();
    // A forward.x above 0.7 accepts any yaw from about 45 to 135 degrees.
    EXPECT_GT(f.x, 0.7f) << "turned about 90 degrees to the right";
    EXPECT_GT(boy->transform().up().y, 0.99f);
}

TEST_F(Walking, IsStoppedByAWall) {
    Solid("Wall", {0, 1, 3}, {6, 2, 0.5f});
    engine::Input::SetAxisOverride("Vertical", 1.0f);
    t.RunFor(3.0);
    // The wall's near face is at 3 - 0.25 = 2.75 and the body is 0.3 deep from its centre, so
    // contact is at about 2.45, just under the limit of 2.5. The lower bound shows that the wall
    // was reached.
    EXPECT_LT(At().z, 2.75f - 0.25f);
    EXPECT_GT(At().z, 2.0f);
}

TEST_F(Walking, ClimbsARamp) {
    // A 3 m slope up to a 1.2 m deck.
    GameObject* slope = Solid("Ramp", {0, 0.6f, 4}, {2, 0.2f, 3.3f});
    // The negative pitch lifts the +z end: 3.3 * sin 21° is a rise of about 1.2 m, ending near z =
    // 5.5 where the deck begins.
    slope->transform().SetEulerAngles({-21.0f, 0, 0});
    Solid("Deck", {0, 0.6f, 8}, {4, 1.2f, 5});
    engine::Input::SetAxisOverride("Vertical", 1.0f);
    // At about 3.5 m/s this is some 7.7 m, enough to be on the deck but short of its far edge at z
    // = 10.5.
    t.RunFor(2.2);
    EXPECT_GT(At().z, 6.5f);
    EXPECT_NEAR(At().y, 1.2f, 0.15f) << "up on the deck";
}

} // namespace
