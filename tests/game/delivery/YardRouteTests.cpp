// The delivery yard played by its route through the input layer: the boy opens the ramp, carries a
// parcel up onto the truck's bed, closes the ramp, gets in and drives to the drop-off.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/testing/TestWorld.h"
#include "game/delivery/Ramp.h"
#include "game/delivery/RouteFollower.h"
#include "game/foundation/GameManager.h"
#include "platform/vehicle/VehicleController.h"
#include "tests/game/delivery/DeliveryTestSupport.h"

using engine::GameObject;

namespace {

TEST(DeliveryYard, TheRouteLoadsAParcelAndDrivesItToTheDropOff) {
    engine::testkit::TestWorld::Options options;
    options.contentRoot = engine::testkit::SourcePath("tests/game/delivery/content");
    options.frameSeconds = 1.0 / 60.0;
    engine::testkit::TestWorld t(options);
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("DeliveryYard"));
    // InitializeGC looks for the controller by tag, so the object is made and tagged first, and
    // only after the scene is loaded. The objective count of 2 matches the loading area and the
    // drop-off.
    GameObject* holder = GameObject::Create("GameController");
    holder->tag = "GameController";
    auto* controller = holder->AddComponent<deliverytest::RecordingController>();
    GameManager::Instance().InitializeGC();
    GameManager::Instance().Objectives = 2;

    auto* route = engine::FindObjectOfType<RouteFollower>();
    ASSERT_NE(route, nullptr);
    auto* truck = engine::FindObjectOfType<platform::VehicleController>();
    GameObject* parcel = GameObject::Find("Parcel");
    ASSERT_NE(parcel, nullptr);
    // The 90 seconds are a limit, not a duration: the run ends as soon as the route has finished.
    ASSERT_TRUE(t.RunUntil([&] { return route->Finished(); }, 90.0))
        << "stuck at step " << route->CurrentStep();

    EXPECT_EQ(controller->levelChecks.size(), 2u) << "the loading area and the drop-off";
    EXPECT_EQ(GameObject::Find("LoadingArea"), nullptr);
    EXPECT_EQ(GameObject::Find("VehicleMarker"), nullptr);
    EXPECT_FALSE(truck->gameObject().GetComponentInChildren<Ramp>()->IsOpen());
    // The position is taken into the truck's own space, so the bed checks hold wherever the truck
    // stopped: above 1 on y and within 1.5 of the middle on x.
    const glm::vec3 onBed = truck->transform().InverseTransformPoint(parcel->transform().position());
    EXPECT_GT(onBed.y, 1.0f) << "the parcel rode on the bed";
    EXPECT_LT(std::abs(onBed.x), 1.5f);
    EXPECT_GT(truck->transform().position().z, 75.0f);
    EXPECT_TRUE(truck->HasDriver());
    EXPECT_EQ(t.logs().Count(engine::LogLevel::Warning), 0);
}

TEST(DeliveryYard, APersonPressingAKeyTakesOverFromTheRoute) {
    engine::testkit::TestWorld::Options options;
    options.contentRoot = engine::testkit::SourcePath("tests/game/delivery/content");
    engine::testkit::TestWorld t(options);
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("DeliveryYard"));
    auto* route = engine::FindObjectOfType<RouteFollower>();
    t.RunFor(1.0);
    // The axis must be moving first, or the zero at the end would prove nothing.
    ASSERT_NE(engine::Input::GetAxis("Vertical"), 0.0f) << "the route walks the boy";
    // The key is held for one step and let go. The route must stay off after that; if it still
    // drove the boy, the axis would not fall to zero.
    engine::Input::SetKey(engine::KeyCode::S, true);
    t.Step();
    engine::Input::SetKey(engine::KeyCode::S, false);
    t.Step();
    EXPECT_FALSE(route->enabled());
    EXPECT_EQ(engine::Input::GetAxis("Vertical"), 0.0f) << "the keys drive again, and none is held";
}

} // namespace
