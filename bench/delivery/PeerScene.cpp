// bench_delivery_scene: our side of the delivery comparison with Godot (bench/delivery/godot/Main.gd
// builds the same level): the truck driving a fixed circle on throttle 0.7 and wheel 0.3, the player
// walking its own circle on the same axes, 30 parcels and the level's triggers. Frames of 1/60 s
// with a 1/60 s fixed step (one physics step per frame, as Godot's --fixed-fps 60 gives). Prints one
// line with the mean time of frames W+1 to F, as the Godot script does.
//
//   bench_delivery_scene [--frames=F] [--from=W] [--trace] [physics settings, bench/physics/PeerSettings.h]
//   --trace prints the truck's and the player's positions and the truck's speed every second, to
//   check that both sides drive the same route.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "bench/delivery/DeliveryLevel.h"
#include "bench/physics/PeerSettings.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/GameManager.h"

namespace {

using engine::GameObject;
using namespace deliverylevel;

int IntOption(int argc, char** argv, const char* name, int fallback) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0) {
            return std::atoi(argv[i] + length);
        }
    }
    return fallback;
}

bool Flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = IntOption(argc, argv, "--frames=", 1200);
    const int warmup = IntOption(argc, argv, "--from=", 180);
    const bool trace = Flag(argc, argv, "--trace");
    const peer::Settings settings = peer::ReadSettings(argc, argv);

    engine::testkit::TestWorld::Options options;
    options.frameSeconds = 1.0 / 60.0;
    engine::testkit::TestWorld t(options);
    engine::Time::SetFixedDeltaTime(1.0f / 60.0f);
    Solid("Ground", {0, -0.5f, 0}, {800, 1, 800});
    GameObject* truck = BuildTruck();
    GameObject* boy = BuildPlayer();
    std::vector<engine::Rigidbody*> parcels;
    BuildLevelProps(&parcels);
    // A level in play has its session object from the level's load on: built here, not on the first
    // objective the truck reaches inside the timed frames.
    GameManager::Instance();
    peer::SetDamping(settings, *truck->GetComponent<engine::Rigidbody>());
    peer::SetDamping(settings, *boy->GetComponent<engine::Rigidbody>());
    for (engine::Rigidbody* parcel : parcels) {
        peer::SetDamping(settings, *parcel);
    }
    peer::ApplySettings(settings);
    t.Step();
    auto* controller = truck->GetComponent<platform::VehicleController>();
    controller->Enter(*boy);
    boy->SetActive(true); // the walker stays in the level while the truck drives itself
    engine::Input::SetAxisOverride("Vertical", 0.7f);
    engine::Input::SetAxisOverride("Horizontal", 0.3f);

    auto& physics = engine::PhysicsWorld::Get();
    std::chrono::steady_clock::time_point start;
    for (int frame = 2; frame <= frames; ++frame) {
        if (frame == warmup + 1) {
            physics.ResetTimings();
            start = std::chrono::steady_clock::now();
        }
        t.Step();
        if (trace && frame % 60 == 0) {
            const glm::vec3 p = truck->transform().position();
            const glm::vec3 b = boy->transform().position();
            std::printf("trace t=%d truck=(%.1f %.1f %.1f) kmh=%.1f player=(%.1f %.1f %.1f)\n", frame / 60,
                        static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z),
                        static_cast<double>(controller->SpeedKmh()), static_cast<double>(b.x),
                        static_cast<double>(b.y), static_cast<double>(b.z));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int measured = frames - warmup;
    int awake = 0;
    for (const engine::Rigidbody* parcel : parcels) {
        awake += parcel->IsSleeping() ? 0 : 1;
    }
    const double bullet = physics.timings().stepSeconds;
    std::printf(
        "engine frames=%d per_frame_us=%.1f (bullet %.1f, ours %.1f) truck_kmh=%.1f awake_parcels=%d\n",
        measured, seconds * 1e6 / measured, bullet * 1e6 / measured, (seconds - bullet) * 1e6 / measured,
        static_cast<double>(controller->SpeedKmh()), awake);
    engine::Input::SetAxisOverride("Vertical", std::numeric_limits<float>::quiet_NaN());
    engine::Input::SetAxisOverride("Horizontal", std::numeric_limits<float>::quiet_NaN());
    return 0;
}
