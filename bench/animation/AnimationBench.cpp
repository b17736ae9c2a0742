// bench_animation: what the animation pass costs per animator per frame.
//
//   Idle/N            N animators in a state without a clip: the state machine alone
//   PointerCurves/N   N animators, a looping clip with two curves on a component in the property
//                     table (written by pointer)
//   FieldCurves/N     the same two curves on a component that is registered for scene files but not
//                     in the table (its float fields found through the registry, also by pointer)
//   Events/N          N animators whose clip raises one event every frame
//
// "per_animator" is seconds per animator per frame (World::Step with nothing else in the world).

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "engine/animation/AnimatedPropertyTable.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Resources.h"
#include "engine/testing/TestWorld.h"

namespace benchanim {

class Tinted : public engine::Component {
public:
    float alpha = 0.0f;
    glm::vec4 color{1.0f};
    template <class V> void Reflect(V& v) {
        v.Field("alpha", alpha);
        v.Field("color", color);
    }
};

class PlainTinted : public engine::Component {
public:
    float alpha = 0.0f;
    glm::vec4 color{1.0f};
    template <class V> void Reflect(V& v) {
        v.Field("alpha", alpha);
        v.Field("color", color);
    }
};

class Listener : public engine::Behaviour {
public:
    int heard = 0;
    template <class V> void Reflect(V& v) { v.Method("Tick", &Listener::Tick); }
    void Tick() { ++heard; }
};

// A content folder with the clips and the controller, removed afterwards.
class Content {
public:
    Content() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-animbench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        const auto res = dir / "Resources" / "Bench";
        std::filesystem::create_directories(res);
        const auto curves = [](const char* type) {
            return std::string(R"({ "length": 1, "loop": true, "curves": [
                { "type": ")") +
                   type +
                   R"(", "property": "alpha", "keys": [ { "time": 0, "value": 0 }, { "time": 1, "value": 1 } ] },
                { "type": ")" +
                   type +
                   R"(", "property": "m_Color.a", "keys": [ { "time": 0, "value": 1 }, { "time": 1, "value": 0 } ] } ] })";
        };
        std::ofstream(res / "Pointer.anim.json") << curves("Tinted");
        std::ofstream(res / "Fields.anim.json") << curves("PlainTinted");
        std::ofstream(res / "Tick.anim.json")
            << R"({ "length": 0.016, "loop": true, "events": [ { "time": 0.008, "functionName": "Tick" } ] })";
        std::ofstream(res / "Bench.controller.json") << R"({ "layers": [ { "states": [
            { "name": "Idle" }, { "name": "Pointer", "clip": "Bench/Pointer" },
            { "name": "Fields", "clip": "Bench/Fields" }, { "name": "Tick", "clip": "Bench/Tick" } ] } ] })";
    }
    ~Content() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

void RunAnimators(benchmark::State& state, const char* stateName) {
    Content content;
    engine::testkit::TestWorld::Options options;
    options.contentRoot = content.dir;
    engine::testkit::TestWorld t(options);
    auto* controller = engine::Resources::Load<engine::AnimatorController>("Bench/Bench");
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        engine::GameObject* go = engine::GameObject::Create("A");
        go->AddComponent<Tinted>();
        go->AddComponent<PlainTinted>();
        go->AddComponent<Listener>();
        auto* animator = go->AddComponent<engine::Animator>();
        animator->controller = controller;
        animator->Play(stateName);
    }
    t.Step(2);
    for (auto _ : state) {
        t.world().Step();
    }
    if (t.logs().Count(engine::LogLevel::Warning) + t.logs().Count(engine::LogLevel::Error) > 0) {
        state.SkipWithError(t.logs().Entries().front().message.c_str());
    }
    state.counters["per_animator"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Idle(benchmark::State& state) {
    RunAnimators(state, "Idle");
}
void PointerCurves(benchmark::State& state) {
    RunAnimators(state, "Pointer");
}
void FieldCurves(benchmark::State& state) {
    RunAnimators(state, "Fields");
}
void Events(benchmark::State& state) {
    RunAnimators(state, "Tick");
}

BENCHMARK(Idle)->Arg(100)->Arg(1000);
BENCHMARK(PointerCurves)->Arg(100)->Arg(1000);
BENCHMARK(FieldCurves)->Arg(100)->Arg(1000);
BENCHMARK(Events)->Arg(100)->Arg(1000);

} // namespace benchanim

ENGINE_REGISTER_COMPONENT_AS(benchanim::Tinted, "Tinted")
ENGINE_REGISTER_COMPONENT_AS(benchanim::PlainTinted, "PlainTinted")
ENGINE_REGISTER_COMPONENT_AS(benchanim::Listener, "Listener")
ENGINE_REGISTER_ANIMATED_PROPERTIES(benchanim::Tinted)

BENCHMARK_MAIN();
