// bench_physics_scene: our side of the comparison with Godot (bench/physics/godot/Main.gd builds the
// same scene): N objects with a per-frame behaviour, N/10 trigger boxes, N/2 boxes that fall onto a
// ground, some of them through a trigger. Frames of 1/60 s with a 1/60 s fixed step (one physics step
// per frame, as Godot's --fixed-fps 60 gives). Prints one line with the mean time of frames W+1 to F,
// as the Godot script does.
//
//   bench_physics_scene [--nodes=N] [--frames=F] [--from=W] [--window=K] [--reference-solver]
//                       [--sleep-delay=S] [--linear-sleep=V] [--angular-sleep=W] [--friction=F]
//                       [--drag=D] [--angular-drag=A] [--probe]
//   --window=K also prints the mean of every K frames; --reference-solver runs Bullet's own solver
//   rows and order instead of ours. The physics settings, each left at the engine's own when absent:
//   --sleep-delay how long a body rests before it sleeps (Bullet's own is 2 s), --linear-sleep and
//   --angular-sleep the speeds below which it rests, --friction the friction of every collider
//   (Bullet combines two by multiplying them), --drag and --angular-drag every body's damping.
//   --probe runs the calibration scene instead (bench/physics/godot/Probe.gd is its twin): a box
//   floating with no gravity (damping), a box sliding on the ground (friction) and a box resting on
//   it (sleep delay), so that both sides can be shown to simulate with the same settings.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <glm/trigonometric.hpp>

#include "bench/physics/PeerSettings.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"

namespace {

using peer::ApplySettings;
using peer::ReadSettings;
using peer::SetDamping;
using peer::Settings;

// The per-frame script of the scene's plain objects: turn a little every frame.
class Spinner final : public engine::Behaviour {
protected:
    void Update() override {
        transform().Rotate({0.0f, 1.0f, 0.0f}, glm::degrees(engine::Time::deltaTime()));
    }
};

engine::WorldStatic<int> entered{0};

class EntryCounter final : public engine::Behaviour {
protected:
    void OnTriggerEnter(engine::Collider&) override { ++entered.Get(); }
};

glm::vec3 BoxPosition(int i, int side) {
    return {static_cast<float>(i % side) * 2.0f, 5.0f + static_cast<float>(i % 3) * 1.5f,
            static_cast<float>(i / side) * 2.0f};
}

// The value of "--name=value" (the first one), or the fallback.
template <class T> T Option(int argc, char** argv, const char* name, T fallback) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0) {
            return static_cast<T>(std::atof(argv[i] + length));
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

engine::Rigidbody* ProbeBox(const glm::vec3& at, const Settings& s) {
    engine::GameObject* box = engine::GameObject::Create("Box");
    box->transform().SetPosition(at);
    box->AddComponent<engine::BoxCollider>();
    auto* body = box->AddComponent<engine::Rigidbody>();
    SetDamping(s, *body);
    return body;
}

// The calibration scene: what damping, friction and the sleep settings do, in numbers. One line:
// the share of a floating box's speed and spin kept over one second, the step at which a box
// floating at 0.22 m/s, one spinning at 0.22 rad/s and one resting on the ground fall asleep (-1:
// awake after 400 steps), and how far a box pushed at 5 m/s slides on the ground.
void Probe(int argc, char** argv) {
    const Settings s = ReadSettings(argc, argv);
    engine::testkit::TestWorld::Options options;
    options.frameSeconds = 1.0 / 60.0;
    engine::testkit::TestWorld t(options);
    engine::Time::SetFixedDeltaTime(1.0f / 60.0f);
    engine::GameObject* ground = engine::GameObject::Create("Ground");
    ground->transform().SetPosition({0.0f, -0.5f, 0.0f});
    ground->AddComponent<engine::BoxCollider>()->size = {1000.0f, 1.0f, 1000.0f};
    const auto floating = [&](float x, glm::vec3 velocity, glm::vec3 spin) {
        engine::Rigidbody* body = ProbeBox({x, 50.0f, 0.0f}, s);
        body->useGravity = false;
        body->SetVelocity(velocity);
        body->SetAngularVelocity(spin);
        return body;
    };
    engine::Rigidbody* fast = floating(0.0f, {10.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f});
    engine::Rigidbody* slowMove = floating(-40.0f, {0.22f, 0.0f, 0.0f}, {});
    engine::Rigidbody* slowSpin = floating(40.0f, {}, {0.0f, 0.22f, 0.0f});
    engine::Rigidbody* sliding = ProbeBox({20.0f, 0.5f, 0.0f}, s);
    sliding->SetVelocity({5.0f, 0.0f, 0.0f});
    engine::Rigidbody* resting = ProbeBox({-20.0f, 0.5f, 0.0f}, s);
    ApplySettings(s);
    float speed30 = 0.0f;
    float spin30 = 0.0f;
    float speed90 = 0.0f;
    float spin90 = 0.0f;
    int asleep[3] = {-1, -1, -1};
    engine::Rigidbody* sleepers[3] = {slowMove, slowSpin, resting};
    for (int step = 1; step <= 400; ++step) {
        t.Step();
        if (step == 30 || step == 90) {
            (step == 30 ? speed30 : speed90) = glm::length(fast->velocity());
            (step == 30 ? spin30 : spin90) = glm::length(fast->angularVelocity());
        }
        for (int i = 0; i < 3; ++i) {
            if (asleep[i] < 0 && sleepers[i]->IsSleeping()) {
                asleep[i] = step;
            }
        }
    }
    std::printf("probe linear_kept=%.4f angular_kept=%.4f slow_move_asleep=%d slow_spin_asleep=%d "
                "rest_asleep=%d slide_m=%.3f\n",
                static_cast<double>(speed90 / speed30), static_cast<double>(spin90 / spin30), asleep[0],
                asleep[1], asleep[2], static_cast<double>(sliding->position().x - 20.0f));
}

} // namespace

int main(int argc, char** argv) {
    if (Flag(argc, argv, "--probe")) {
        Probe(argc, argv);
        return 0;
    }
    const int nodes = Option(argc, argv, "--nodes=", 1000);
    const int frames = Option(argc, argv, "--frames=", 600);
    const int warmup = Option(argc, argv, "--from=", 10);
    const int window = Option(argc, argv, "--window=", 0);

    engine::testkit::TestWorld::Options options;
    options.frameSeconds = 1.0 / 60.0;
    engine::testkit::TestWorld t(options);
    engine::Time::SetFixedDeltaTime(1.0f / 60.0f);
    const Settings settings = ReadSettings(argc, argv);
    engine::PhysicsWorld::Get().UseReferenceSolver(Flag(argc, argv, "--reference-solver"));

    engine::GameObject* ground = engine::GameObject::Create("Ground");
    ground->transform().SetPosition({0.0f, -0.5f, 0.0f});
    ground->AddComponent<engine::BoxCollider>()->size = {1000.0f, 1.0f, 1000.0f};
    for (int i = 0; i < nodes; ++i) {
        engine::GameObject::Create("Node")->AddComponent<Spinner>();
    }
    const int boxes = nodes / 2;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(boxes))));
    for (int i = 0; i < boxes; ++i) {
        engine::GameObject* box = engine::GameObject::Create("Box");
        box->transform().SetPosition(BoxPosition(i, side));
        box->AddComponent<engine::BoxCollider>();
        SetDamping(settings, *box->AddComponent<engine::Rigidbody>());
    }
    for (int j = 0; j < nodes / 10; ++j) {
        engine::GameObject* area = engine::GameObject::Create("Area");
        const glm::vec3 p = BoxPosition(j * 5, side);
        area->transform().SetPosition({p.x, 1.05f, p.z});
        auto* trigger = area->AddComponent<engine::BoxCollider>();
        trigger->size = glm::vec3(2.0f);
        trigger->isTrigger = true;
        area->AddComponent<EntryCounter>();
    }

    ApplySettings(settings);
    t.Step(warmup);
    engine::PhysicsWorld::Get().ResetTimings();
    const auto start = std::chrono::steady_clock::now();
    if (window > 0) {
        // The run in windows of frames: where the time goes while the boxes fall and settle.
        double physicsBefore = 0.0;
        auto before = start;
        for (int done = warmup; done < frames; done += window) {
            const int count = std::min(window, frames - done);
            t.Step(count);
            const auto now = std::chrono::steady_clock::now();
            const auto& sofar = engine::PhysicsWorld::Get().timings();
            std::printf("frames %d-%d: %.1f us per frame, bullet %.1f\n", done + 1, done + count,
                        std::chrono::duration<double>(now - before).count() * 1e6 / count,
                        (sofar.stepSeconds - physicsBefore) * 1e6 / count);
            physicsBefore = sofar.stepSeconds;
            before = now;
        }
    } else {
        t.Step(frames - warmup);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int measured = frames - warmup;
    const engine::PhysicsWorld::Timings& spent = engine::PhysicsWorld::Get().timings();
    const auto perFrame = [&](double part) { return part * 1e6 / measured; };
    const engine::PhysicsWorld::Statistics stats = engine::PhysicsWorld::Get().statistics();
    std::printf("engine frames=%d per_frame_us=%.1f entered=%d (bullet %.1f, sync %.1f, write-back %.1f, "
                "triggers %.1f for %zu candidate pairs, the rest of the frame %.1f)\n",
                measured, perFrame(seconds), entered.Get(), perFrame(spent.stepSeconds),
                perFrame(spent.syncSeconds), perFrame(spent.writeBackSeconds), perFrame(spent.triggerSeconds),
                stats.triggerCandidates,
                perFrame(seconds - spent.stepSeconds - spent.syncSeconds - spent.writeBackSeconds -
                         spent.triggerSeconds));
    return 0;
}
