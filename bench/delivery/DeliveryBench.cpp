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

#include "bench/delivery/DeliveryLevel.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/GameManager.h"
#include "platform/vehicle/VehicleController.h"

namespace {

using engine::GameObject;
using namespace deliverylevel;

void BM_DeliveryFixedStep(benchmark::State& state) {
    engine::testkit::TestWorld::Options options;
    options.frameSeconds = 0.02;
    engine::testkit::TestWorld t(options);
    Solid("Ground", {0, -0.5f, 0}, {800, 1, 800});
    GameObject* truck = BuildTruck();
    GameObject* boy = BuildPlayer();
    BuildLevelProps();
    // A level in play has its session object from the level's load on: built here, not on the first
    // objective the truck reaches inside the timed frames.
    GameManager::Instance();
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
