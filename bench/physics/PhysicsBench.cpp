// Physics benchmarks.
//
// 1. Layer overhead, side by side in one run: the same 500 dynamic boxes (a 10 x 10 grid, 5 high,
//    dropped onto a ground box) stepped by raw Bullet and by our engine (World::Step with one fixed
//    step per frame) for the same steps. Raw Bullet is set up as our layer sets it up (box margins,
//    damping, sleeping thresholds, a static ground), once as Bullet comes ("raw") and once with the
//    Bullet set-up our layer runs ("tuned": its dynamics world, contact solver, broadphase prediction
//    and sleep delay, bounding boxes refreshed for awake objects only), so that "engine_over_tuned"
//    is the cost of the layer alone and "engine_over_raw" what the engine costs against Bullet as it
//    comes. Each iteration runs one episode per side; the fastest of each counts.
// 2. Trigger dispatch: 100 trigger boxes with a chosen number of colliders inside them and a chosen
//    number of colliders elsewhere; "dispatch_us_per_step" is the time of the trigger pass alone
//    (PhysicsWorld timings), which should follow the pairs inside triggers, not the colliders.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <benchmark/benchmark.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/ContactSolver.h"
#include "engine/physics/DynamicsWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"

namespace {

constexpr int kBoxes = 500;
constexpr float kStep = 0.02f;

glm::vec3 BoxStart(int i) {
    return {static_cast<float>(i % 10) * 1.5f - 6.75f, 2.0f + static_cast<float>(i / 100) * 1.5f,
            static_cast<float>((i / 10) % 10) * 1.5f - 6.75f};
}

// --- raw Bullet --------------------------------------------------------------------------------------

struct RawScene {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> owned;
    btDiscreteDynamicsWorld& world;
    btBoxShape groundShape{btVector3(20.0f, 0.5f, 20.0f)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::unique_ptr<btCollisionObject> ground;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit RawScene(bool tuned)
        : solver(tuned ? std::make_unique<engine::detail::ContactSolver>()
                       : std::make_unique<btSequentialImpulseConstraintSolver>()),
          owned(tuned ? std::make_unique<engine::detail::DynamicsWorld>(&dispatcher, &broadphase,
                                                                        solver.get(), &configuration)
                      : std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(),
                                                                  &configuration)),
          world(*owned) {
        if (tuned) {
            broadphase.m_prediction = engine::detail::kBroadphasePrediction;
        }
        world.setForceUpdateAllAabbs(!tuned);
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        boxShape.setMargin(0.04f);
        ground = std::make_unique<btCollisionObject>();
        ground->setCollisionShape(&groundShape);
        ground->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f)));
        world.addCollisionObject(ground.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        ground->setActivationState(ISLAND_SLEEPING);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        // The engine's angular drag of 0.05 per second at 50 steps a second, as Bullet damping.
        const float angularDamping = 1.0f - std::pow(1.0f / (1.0f + 0.05f * kStep), 1.0f / kStep);
        for (int i = 0; i < kBoxes; ++i) {
            const glm::vec3 p = BoxStart(i);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            auto body = std::make_unique<btRigidBody>(info);
            body->setSleepingThresholds(0.25f, 0.3f);
            body->setDamping(0.0f, angularDamping);
            world.addRigidBody(body.get());
            bodies.push_back(std::move(body));
        }
    }
    ~RawScene() {
        for (auto& body : bodies) {
            world.removeRigidBody(body.get());
        }
        world.removeCollisionObject(ground.get());
    }
};

// --- our engine ----------------------------------------------------------------------------------------

std::unique_ptr<engine::testkit::TestWorld> MakeEngineBoxes() {
    engine::testkit::TestWorld::Options options;
    options.frameSeconds = kStep;
    auto t = std::make_unique<engine::testkit::TestWorld>(options);
    engine::GameObject* ground = engine::GameObject::Create("Ground");
    ground->transform().SetPosition({0.0f, -0.5f, 0.0f});
    ground->AddComponent<engine::BoxCollider>()->size = {40.0f, 1.0f, 40.0f};
    for (int i = 0; i < kBoxes; ++i) {
        engine::GameObject* box = engine::GameObject::Create("Box");
        box->transform().SetPosition(BoxStart(i));
        box->AddComponent<engine::BoxCollider>();
        box->AddComponent<engine::Rigidbody>();
    }
    return t;
}

// --- side by side --------------------------------------------------------------------------------------

double RawEpisode(bool tuned, int skip, int steps) {
    RawScene scene(tuned);
    for (int k = 0; k < skip; ++k) {
        scene.world.stepSimulation(kStep, 0, kStep);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < steps; ++k) {
        scene.world.stepSimulation(kStep, 0, kStep);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: steps left out at the start, steps timed. {0, 150}: the boxes fall, land and settle (all
// awake); {0, 400}: that and 250 steps at rest; {300, 200}: all of them asleep.
void BM_BoxesSideBySide(benchmark::State& state) {
    const int skip = static_cast<int>(state.range(0));
    const int steps = static_cast<int>(state.range(1));
    double bestRaw = 1e30;
    double bestTuned = 1e30;
    double bestEngine = 1e30;
    engine::PhysicsWorld::Timings parts;
    for (auto _ : state) {
        bestRaw = std::min(bestRaw, RawEpisode(false, skip, steps));
        bestTuned = std::min(bestTuned, RawEpisode(true, skip, steps));
        auto t = MakeEngineBoxes();
        t->Step(skip);
        engine::PhysicsWorld::Get().ResetTimings();
        const auto start = std::chrono::steady_clock::now();
        t->Step(steps);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (took < bestEngine) {
            bestEngine = took;
            parts = engine::PhysicsWorld::Get().timings();
        }
    }
    const auto perStep = [steps](double seconds) { return seconds * 1e6 / steps; };
    state.counters["raw_us"] = perStep(bestRaw);
    state.counters["tuned_us"] = perStep(bestTuned);
    state.counters["engine_us"] = perStep(bestEngine);
    state.counters["engine_bullet_us"] = perStep(parts.stepSeconds);
    state.counters["engine_sync_us"] = perStep(parts.syncSeconds);
    state.counters["engine_writeback_us"] = perStep(parts.writeBackSeconds);
    state.counters["engine_over_raw"] = bestEngine / bestRaw;
    state.counters["engine_over_tuned"] = bestEngine / bestTuned;
}

// --- trigger dispatch ------------------------------------------------------------------------------------

constexpr int kTriggers = 100;

// 100 trigger cubes of side 4 on a grid 10 apart; `inside` small boxes spread over the triggers and
// `elsewhere` small boxes in a field away from them (none touch each other). All are body-less
// colliders moved by their transforms, so Bullet's step costs next to nothing.
std::unique_ptr<engine::testkit::TestWorld> MakeTriggerField(int inside, int elsewhere) {
    engine::testkit::TestWorld::Options options;
    options.frameSeconds = kStep;
    auto t = std::make_unique<engine::testkit::TestWorld>(options);
    const auto centre = [](int trigger) {
        return glm::vec3(static_cast<float>(trigger % 10) * 10.0f, 0.0f,
                         static_cast<float>(trigger / 10) * 10.0f);
    };
    for (int i = 0; i < kTriggers; ++i) {
        engine::GameObject* zone = engine::GameObject::Create("Zone");
        zone->transform().SetPosition(centre(i));
        auto* box = zone->AddComponent<engine::BoxCollider>();
        box->size = glm::vec3(4.0f);
        box->isTrigger = true;
    }
    for (int i = 0; i < inside; ++i) {
        // Up to 27 per trigger on a 3 x 3 x 3 lattice inside it.
        const int slot = (i / kTriggers) % 27;
        const glm::vec3 offset(static_cast<float>(slot % 3) - 1.0f, static_cast<float>((slot / 3) % 3) - 1.0f,
                               static_cast<float>(slot / 9) - 1.0f);
        engine::GameObject* box = engine::GameObject::Create("Inside");
        box->transform().SetPosition(centre(i % kTriggers) + offset * 1.2f);
        box->AddComponent<engine::BoxCollider>()->size = glm::vec3(0.5f);
    }
    for (int i = 0; i < elsewhere; ++i) {
        engine::GameObject* box = engine::GameObject::Create("Elsewhere");
        box->transform().SetPosition(
            {static_cast<float>(i % 100) * 2.0f, 50.0f + static_cast<float>(i / 100) * 2.0f, 0.0f});
        box->AddComponent<engine::BoxCollider>()->size = glm::vec3(0.5f);
    }
    t->Step(5); // the overlaps have begun
    engine::PhysicsWorld::Get().ResetTimings();
    return t;
}

void BM_TriggerDispatch(benchmark::State& state) {
    const int inside = static_cast<int>(state.range(0));
    const int elsewhere = static_cast<int>(state.range(1));
    auto t = MakeTriggerField(inside, elsewhere);
    engine::PhysicsWorld& physics = engine::PhysicsWorld::Get();
    for (auto _ : state) {
        t->world().Step();
    }
    const auto stats = physics.statistics();
    const double steps = static_cast<double>(physics.timings().steps);
    state.counters["dispatch_us_per_step"] = physics.timings().triggerSeconds * 1e6 / steps;
    state.counters["step_us"] = (physics.timings().syncSeconds + physics.timings().stepSeconds +
                                 physics.timings().writeBackSeconds + physics.timings().triggerSeconds) *
                                1e6 / steps;
    state.counters["colliders"] = static_cast<double>(stats.colliders);
    state.counters["overlaps"] = static_cast<double>(stats.triggerOverlaps);
    state.counters["candidates"] = static_cast<double>(stats.triggerCandidates);
}

} // namespace

BENCHMARK(BM_BoxesSideBySide)
    ->Args({0, 150})
    ->Args({0, 400})
    ->Args({300, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
// {colliders inside triggers, colliders elsewhere}: few and many overlaps at the same collider count,
// then few and many colliders at the same overlap count.
BENCHMARK(BM_TriggerDispatch)
    ->Args({10, 1090})
    ->Args({1000, 100})
    ->Args({100, 100})
    ->Args({100, 5000})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
