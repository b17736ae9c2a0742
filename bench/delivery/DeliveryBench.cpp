// bench_delivery: frames of one fixed step each (0.02 s) of a level in play: the truck driving a
// circle (raycast vehicle, the driver seated), 30 parcels on the ground and on the bed (PickUp each),
// a player walking in circles with its pick and ramp detectors, dispatcher and hands, a loading area,
// an objective marker, a stop zone and a brake zone. Reports the whole frame, Bullet's own step
// (PhysicsWorld timings) and the rest: our code (delivery components, the car stand-in, the physics
// layer's sync, write-back and triggers, and the frame loop).
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"
#include "game/delivery/CounterObjective.h"
#include "game/delivery/DetectObject.h"
#include "game/delivery/DetectRamp.h"
#include "game/delivery/Detection.h"
#include "game/delivery/IKControl.h"
#include "game/delivery/ObjectiveComplete.h"
#include "game/delivery/PickUp.h"
#include "game/delivery/StopVehicle.h"
#include "platform/vehicle/BrakeZone.h"
#include "platform/vehicle/CharacterMotor.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleEnterExit.h"

using engine::GameObject;

namespace {

GameObject* Solid(const std::string& name, const glm::vec3& at, const glm::vec3& size,
                  GameObject* parent = nullptr, bool trigger = false) {
    GameObject* go = GameObject::Create(name, parent != nullptr ? &parent->transform() : nullptr);
    go->transform().SetPosition(at);
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return go;
}

GameObject* BuildTruck() {
    GameObject* truck = GameObject::Create("Truck");
    truck->tag = "Vehicle";
    truck->transform().SetPosition({0, 0.3f, 0});
    auto* chassis = truck->AddComponent<engine::BoxCollider>();
    chassis->center = {0, 0.85f, 0};
    chassis->size = {2.4f, 0.6f, 6.6f};
    truck->AddComponent<engine::Rigidbody>()->mass = 1500.0f;
    Solid("Cab", {0, 2.1f, 2.5f}, {2.4f, 1.4f, 1.6f}, truck);
    Solid("RailLeft", {-1.15f, 1.75f, -0.8f}, {0.1f, 0.6f, 5.0f}, truck);
    Solid("RailRight", {1.15f, 1.75f, -0.8f}, {0.1f, 0.6f, 5.0f}, truck);
    Solid("Tailgate", {0, 1.75f, -3.25f}, {2.4f, 0.6f, 0.1f}, truck);
    GameObject* area = Solid("LoadingArea", {0, 1.6f, -1.0f}, {2.2f, 0.4f, 4.0f}, truck, true);
    area->AddComponent<CounterObjective>()->Objects = 99;
    truck->AddComponent<platform::VehicleController>();
    return truck;
}

GameObject* BuildPlayer() {
    GameObject* boy = GameObject::Create("Delivery_Boy");
    boy->tag = "Player";
    boy->transform().SetPosition({-20, 0, 0});
    auto* box = boy->AddComponent<engine::BoxCollider>();
    box->center = {0, 0.85f, 0};
    box->size = {0.6f, 1.7f, 0.6f};
    auto* body = boy->AddComponent<engine::Rigidbody>();
    body->mass = 70.0f;
    body->constraints =
        engine::RigidbodyConstraints::FreezeRotationX | engine::RigidbodyConstraints::FreezeRotationZ;
    boy->AddComponent<platform::CharacterMotor>();
    boy->AddComponent<platform::VehicleEnterExit>()->canEnterVehicle = false;
    auto* ik = boy->AddComponent<IKControl>();
    const auto point = [boy](const char* name, glm::vec3 local) {
        GameObject* go = GameObject::Create(name, &boy->transform());
        go->transform().localPosition = local;
        return engine::Ref<engine::Transform>(&go->transform());
    };
    ik->leftHandObj = point("LeftTarget", {-0.3f, 1.0f, 0.1f});
    ik->rightHandObj = point("RightTarget", {0.3f, 1.0f, 0.1f});
    ik->RestL = point("RestL", {-0.3f, 1.0f, 0.1f});
    ik->RestR = point("RestR", {0.3f, 1.0f, 0.1f});
    ik->destL = point("DestL", {-0.25f, 1.1f, 0.6f});
    ik->destR = point("DestR", {0.25f, 1.1f, 0.6f});
    ik->Activate = true;
    point("Destination", {0, 1.1f, 0.7f});
    GameObject* pick = Solid("PickDetector", {-20, 0.9f, 0.8f}, {1, 1, 1}, boy, true);
    pick->AddComponent<DetectObject>()->Player = engine::Ref<GameObject>(boy);
    GameObject* ramp = Solid("RampDetector", {-20, 0.9f, 0.8f}, {1, 1, 1}, boy, true);
    ramp->AddComponent<DetectRamp>();
    auto* dispatch = boy->AddComponent<Detection>();
    dispatch->Object = engine::Ref<GameObject>(pick);
    dispatch->Ramp = engine::Ref<GameObject>(ramp);
    return boy;
}

void BM_DeliveryFixedStep(benchmark::State& state) {
    engine::testkit::TestWorld::Options options;
    options.frameSeconds = 0.02;
    engine::testkit::TestWorld t(options);
    Solid("Ground", {0, -0.5f, 0}, {800, 1, 800});
    GameObject* truck = BuildTruck();
    GameObject* boy = BuildPlayer();
    for (int i = 0; i < 30; ++i) {
        const glm::vec3 at = i < 6 ? glm::vec3(-0.6f + 0.6f * static_cast<float>(i % 3), 1.8f,
                                               -1.0f - static_cast<float>(i / 3))
                                   : glm::vec3(-30.0f + 2.0f * static_cast<float>(i % 12), 0.3f,
                                               12.0f + 2.0f * static_cast<float>(i / 12));
        GameObject* parcel = Solid("Parcel" + std::to_string(i), at, {0.5f, 0.5f, 0.5f});
        parcel->AddComponent<engine::Rigidbody>()->mass = 5.0f;
        parcel->AddComponent<PickUp>();
    }
    Solid("Marker", {40, 1, 40}, {3, 2, 3}, nullptr, true)->AddComponent<ObjectiveComplete>()->isVehicle =
        true;
    Solid("Stop", {-40, 1, 40}, {6, 3, 6}, nullptr, true)->AddComponent<StopVehicle>();
    Solid("Slow", {0, 1, 60}, {20, 3, 20}, nullptr, true)->AddComponent<platform::BrakeZone>();
    t.Step();
    truck->GetComponent<platform::VehicleController>()->Enter(*boy);
    boy->SetActive(true); // the bench keeps the walker busy while the truck drives itself
    engine::Input::SetAxisOverride("Vertical", 0.7f);
    engine::Input::SetAxisOverride("Horizontal", 0.3f);
    t.RunFor(3.0); // up to speed, parcels settled
    auto& physics = engine::PhysicsWorld::Get();
    physics.ResetTimings();
    double frameSeconds = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        t.Step();
        frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    const double bullet = physics.timings().stepSeconds;
    state.counters["frame_us"] = frameSeconds * 1e6 / static_cast<double>(frames);
    state.counters["bullet_step_us"] = bullet * 1e6 / static_cast<double>(frames);
    state.counters["ours_us"] = (frameSeconds - bullet) * 1e6 / static_cast<double>(frames);
    state.counters["truck_kmh"] = truck->GetComponent<platform::VehicleController>()->SpeedKmh();
    engine::Input::SetAxisOverride("Vertical", std::numeric_limits<float>::quiet_NaN());
    engine::Input::SetAxisOverride("Horizontal", std::numeric_limits<float>::quiet_NaN());
}

BENCHMARK(BM_DeliveryFixedStep)->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
