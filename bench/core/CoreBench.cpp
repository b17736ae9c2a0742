// bench_core: what the engine core costs per item, against the targets of the engine-core issue.
//
//   Update/10000 behaviours   World::Step with 10,000 active behaviours that override only Update:
//                             at most 5 ns per behaviour per frame; FixedUpdate/LateUpdate lists empty
//   Coroutine wait            frame time with 0, 1,000 and 100,000 routines on a long WaitForSeconds:
//                             flat (nothing is polled until it is due)
//   Coroutine resume          a routine whose timer is due: at most 20 ns and no allocation per resume
//                             (1, 1,000 and 10,000 due each frame; and scattered timers, which also
//                             show what a cold routine costs to resume)
//   Coroutine start           at most 100 ns and one allocation (its frame)
//   Event/8 listeners         Event<void(int)> with 8 member-function listeners: at most 40 ns
//   Scene load/10000          a generated 10,000-object scene file: at most 100 ms; parse (with the
//                             time to free the document), build, and LoadSceneNow as a whole
//   Ref::Get                  a Ref to a live object: at most 3 ns
//   Composed waits            a part resuming inside WithTimeout (no allocation per resume), and one
//                             WhenAny from start to end (its allocations: state, parts, frames)
// Also, without targets: unloading that scene, and a bare virtual-call loop as the Update floor.
//
// Per-item figures are counters: "per_behaviour", "per_resume", ... are seconds per item (the
// console prints them with a unit prefix); "allocs_per_*" count calls of the global operator new.
//
// Sections: fixtures; frame loop; coroutines; events; scene loading; references; reference loops.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/core/AllocationCounter.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Composition.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Instantiate.h"
#include "engine/data/SceneFile.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"

// --- fixtures ------------------------------------------------------------------------------------

namespace benchcore {

constexpr double kFrame = 1.0 / 60.0;

// Seconds per item, printed by the console reporter as "4.2ns" and the like.
benchmark::Counter PerItem(double itemsPerIteration) {
    return benchmark::Counter(itemsPerIteration,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Overrides only Update, and does nothing in it: what the frame loop itself costs per behaviour.
class EmptyUpdate final : public engine::Behaviour {
protected:
    void Update() override {}
};

// Overrides every per-frame hook: the three lists all hold it.
class EveryHook final : public engine::Behaviour {
protected:
    void FixedUpdate() override {}
    void Update() override {}
    void LateUpdate() override {}
};

// Overrides no hook: a host for routines that costs the frame loop nothing.
class Host final : public engine::Behaviour {};

engine::Coroutine WaitLong() {
    co_await engine::WaitForSeconds(1.0e9);
}

// Due every frame: WaitForSeconds(0) still waits for the next frame.
engine::Coroutine TickEveryFrame(std::uint64_t* ticks) {
    for (;;) {
        co_await engine::WaitForSeconds(0.0);
        ++*ticks;
    }
}

// Waits of its own length again and again: timers that fall due at scattered times.
engine::Coroutine TickEvery(double seconds, std::uint64_t* ticks) {
    for (;;) {
        co_await engine::WaitForSeconds(seconds);
        ++*ticks;
    }
}

engine::Coroutine WaitOneFrameOfTimer() {
    co_await engine::WaitForSeconds(0.0);
}

engine::Coroutine RunToEnd(std::uint64_t* runs) {
    ++*runs;
    co_return;
}

template <class T> T* MakeBehaviour(const std::string& name) {
    return engine::GameObject::Create(name)->AddComponent<T>();
}

// Routines are spread over hosts, 100 each, as they are over a game's behaviours.
class Hosts {
public:
    explicit Hosts(std::size_t routines) {
        for (std::size_t i = 0; i <= routines / kPerHost; ++i) {
            hosts.push_back(MakeBehaviour<Host>("host" + std::to_string(i)));
        }
    }
    Host& For(std::size_t routine) { return *hosts[routine / kPerHost]; }

private:
    static constexpr std::size_t kPerHost = 100;
    std::vector<Host*> hosts;
};

} // namespace benchcore

// The scene component: a few configured fields, one of them a reference to another object's payload.
enum class BenchMode { Idle, Patrol, Chase };

template <> struct engine::EnumNames<BenchMode> {
    static constexpr std::array names{std::string_view("Idle"), std::string_view("Patrol"),
                                      std::string_view("Chase")};
    static constexpr std::array values{BenchMode::Idle, BenchMode::Patrol, BenchMode::Chase};
};

class BenchPayload final : public engine::Behaviour {
public:
    float Speed = 1.0f;
    int Count = 0;
    std::string Label;
    BenchMode Mode = BenchMode::Idle;
    engine::Ref<BenchPayload> Partner;

    template <class V> void Reflect(V& v) {
        v.Field("Speed", Speed);
        v.Field("Count", Count);
        v.Field("Label", Label);
        v.Field("Mode", Mode);
        v.Field("Partner", Partner);
    }
};
ENGINE_REGISTER_COMPONENT(BenchPayload)

namespace benchcore {
namespace {

// --- frame loop ----------------------------------------------------------------------------------

template <class B> void FrameWithBehaviours(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    engine::testkit::TestWorld fixture;
    engine::World& world = fixture.world();
    for (std::size_t i = 0; i < count; ++i) {
        MakeBehaviour<B>("b" + std::to_string(i));
    }
    // A few frames for the Starts, the first fixed step and the lists to drop what is not overridden.
    for (int i = 0; i < 4; ++i) {
        world.Step(kFrame);
    }
    const std::uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        world.Step(kFrame);
    }
    const std::uint64_t allocsDuring = AllocationCount() - allocsBefore;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["per_behaviour"] = PerItem(static_cast<double>(std::max<std::size_t>(count, 1)));
    state.counters["update_list"] = static_cast<double>(world.UpdateListSize());
    state.counters["fixed_list"] = static_cast<double>(world.FixedUpdateListSize());
    state.counters["late_list"] = static_cast<double>(world.LateUpdateListSize());
    state.counters["allocs_per_frame"] = static_cast<double>(allocsDuring) / iterations;
}

void BM_Frame_EmptyUpdateBehaviours(benchmark::State& state) {
    FrameWithBehaviours<EmptyUpdate>(state);
}
BENCHMARK(BM_Frame_EmptyUpdateBehaviours)->Arg(0)->Arg(10000);

// For comparison: the same count with FixedUpdate and LateUpdate overridden too (about 0.83 fixed
// steps per 1/60 s frame).
void BM_Frame_AllHooksBehaviours(benchmark::State& state) {
    FrameWithBehaviours<EveryHook>(state);
}
BENCHMARK(BM_Frame_AllHooksBehaviours)->Arg(10000);

// --- coroutines ----------------------------------------------------------------------------------

// N routines parked on a timer that is far away: the frame must not get slower with N.
void BM_Coroutine_FrameWithWaitingRoutines(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    engine::testkit::TestWorld fixture;
    engine::World& world = fixture.world();
    Hosts hosts(count);
    for (std::size_t i = 0; i < count; ++i) {
        hosts.For(i).StartCoroutine(WaitLong());
    }
    world.Step(kFrame);
    const std::uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        world.Step(kFrame);
    }
    const std::uint64_t allocsDuring = AllocationCount() - allocsBefore;
    state.counters["waiting"] = static_cast<double>(world.Coroutines().ActiveCount());
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocsDuring) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Coroutine_FrameWithWaitingRoutines)->Arg(0)->Arg(1000)->Arg(100000);

// N routines whose timer is due every frame: each frame resumes all of them and each waits again.
// Per resume = frame time / N (the frame's own cost is the 0-routine figure above, spread over N).
void BM_Coroutine_ResumeDueTimer(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    engine::testkit::TestWorld fixture;
    engine::World& world = fixture.world();
    Hosts hosts(count);
    std::uint64_t ticks = 0;
    for (std::size_t i = 0; i < count; ++i) {
        hosts.For(i).StartCoroutine(TickEveryFrame(&ticks));
    }
    for (int i = 0; i < 60 * 10; ++i) {
        world.Step(kFrame); // ten seconds: the timers have been round the whole wheel once
    }
    const std::uint64_t ticksBefore = ticks;
    const std::uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        world.Step(kFrame);
    }
    const std::uint64_t allocsDuring = AllocationCount() - allocsBefore;
    const double resumes = static_cast<double>(ticks - ticksBefore);
    state.counters["per_resume"] = PerItem(static_cast<double>(count));
    state.counters["allocs_per_resume"] = static_cast<double>(allocsDuring) / resumes;
    state.counters["resumes_per_frame"] = resumes / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Coroutine_ResumeDueTimer)->Arg(1)->Arg(1000)->Arg(10000);

// N routines that each wait their own length (0.05 s to 12 s, a few beyond the wheel's 8 s ring):
// in the steady state a frame resumes about N / 60 / 3 of them, at scattered due times.
void BM_Coroutine_ResumeScatteredTimers(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    engine::testkit::TestWorld fixture;
    engine::World& world = fixture.world();
    Hosts hosts(count);
    std::uint64_t ticks = 0;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> length(0.05, 6.0);
    for (std::size_t i = 0; i < count; ++i) {
        const double seconds = i % 16 == 0 ? 8.0 + 4.0 * length(random) / 6.0 : length(random);
        hosts.For(i).StartCoroutine(TickEvery(seconds, &ticks));
    }
    for (int i = 0; i < 60 * 15; ++i) {
        world.Step(kFrame); // past the longest wait, so that every routine has resumed at least once
    }
    const std::uint64_t ticksBefore = ticks;
    const std::uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        world.Step(kFrame);
    }
    const std::uint64_t allocsDuring = AllocationCount() - allocsBefore;
    const double resumes = static_cast<double>(ticks - ticksBefore);
    const double perFrame = resumes / static_cast<double>(state.iterations());
    state.counters["per_resume"] = PerItem(perFrame);
    state.counters["allocs_per_resume"] = static_cast<double>(allocsDuring) / resumes;
    state.counters["resumes_per_frame"] = perFrame;
}
BENCHMARK(BM_Coroutine_ResumeScatteredTimers)->Arg(10000)->Arg(100000);

// StartCoroutine of a routine that runs to its first wait (a timer): frame allocation, the slot and
// the wait. Every 1,000 starts the routines are stopped and a frame is stepped, outside the timing.
void BM_Coroutine_StartToFirstWait(benchmark::State& state) {
    constexpr int kBatch = 1000;
    engine::testkit::TestWorld fixture;
    engine::World& world = fixture.world();
    Host* host = MakeBehaviour<Host>("host");
    // Warm the slot table and the owner's list, as a running game has.
    for (int i = 0; i < kBatch; ++i) {
        host->StartCoroutine(WaitOneFrameOfTimer());
    }
    host->StopAllCoroutines();
    world.Step(kFrame);
    std::uint64_t allocs = 0;
    int inBatch = 0;
    for (auto _ : state) {
        const std::uint64_t before = AllocationCount();
        benchmark::DoNotOptimize(host->StartCoroutine(WaitOneFrameOfTimer()));
        allocs += AllocationCount() - before;
        if (++inBatch == kBatch) {
            state.PauseTiming();
            host->StopAllCoroutines();
            world.Step(kFrame);
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    state.counters["allocs_per_start"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Coroutine_StartToFirstWait);

// StartCoroutine of a routine that ends without waiting: start, run and tear down in one call.
void BM_Coroutine_StartRunToEnd(benchmark::State& state) {
    engine::testkit::TestWorld fixture;
    Host* host = MakeBehaviour<Host>("host");
    std::uint64_t runs = 0;
    host->StartCoroutine(RunToEnd(&runs));
    const std::uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        host->StartCoroutine(RunToEnd(&runs));
    }
    const std::uint64_t allocsDuring = AllocationCount() - allocsBefore;
    state.counters["allocs_per_start"] =
        static_cast<double>(allocsDuring) / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_Coroutine_StartRunToEnd);

// Routines whose parts resume every frame inside a composed wait (a time-out that never fires):
// resuming a part costs what resuming any routine costs, and allocates nothing.
engine::Coroutine TickUnderTimeout(std::uint64_t* ticks) {
    co_await engine::WithTimeout(TickEveryFrame(ticks), engine::WaitForSeconds(1.0e9));
}

void BM_Coroutine_ResumeInsideComposedWait(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    engine::testkit::TestWorld fixture;
    engine::World& world = fixture.world();
    Hosts hosts(count);
    std::uint64_t ticks = 0;
    for (std::size_t i = 0; i < count; ++i) {
        hosts.For(i).StartCoroutine(TickUnderTimeout(&ticks));
    }
    for (int i = 0; i < 60 * 10; ++i) {
        world.Step(kFrame);
    }
    const std::uint64_t ticksBefore = ticks;
    const std::uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        world.Step(kFrame);
    }
    const std::uint64_t allocsDuring = AllocationCount() - allocsBefore;
    const double resumes = static_cast<double>(ticks - ticksBefore);
    state.counters["per_resume"] = PerItem(static_cast<double>(count));
    state.counters["allocs_per_resume"] = static_cast<double>(allocsDuring) / resumes;
}
BENCHMARK(BM_Coroutine_ResumeInsideComposedWait)->Arg(1000)->Arg(10000);

// One composed wait from start to end: WhenAny of a routine that ends at once and a long timer.
engine::Coroutine RaceToEnd(std::uint64_t* runs) {
    co_await engine::WhenAny(RunToEnd(runs), engine::WaitForSeconds(1.0e9));
}

void BM_Coroutine_ComposedWaitStartToEnd(benchmark::State& state) {
    engine::testkit::TestWorld fixture;
    Host* host = MakeBehaviour<Host>("host");
    std::uint64_t runs = 0;
    host->StartCoroutine(RaceToEnd(&runs));
    const std::uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        host->StartCoroutine(RaceToEnd(&runs));
    }
    const std::uint64_t allocsDuring = AllocationCount() - allocsBefore;
    state.counters["allocs_per_wait"] =
        static_cast<double>(allocsDuring) / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_Coroutine_ComposedWaitStartToEnd);

// --- events --------------------------------------------------------------------------------------

struct PlainListener {
    std::int64_t sum = 0;
    void OnValue(int value) { sum += value; }
};

class BehaviourListener final : public engine::Behaviour {
public:
    std::int64_t sum = 0;
    void OnValue(int value) { sum += value; }
};

// Eight (object, member function) listeners on plain objects.
void BM_Event_Invoke8PlainListeners(benchmark::State& state) {
    engine::testkit::TestWorld fixture;
    std::vector<PlainListener> listeners(8);
    engine::Event<void(int)> event;
    for (PlainListener& l : listeners) {
        event.Add(&l, &PlainListener::OnValue);
    }
    int value = 0;
    const std::uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        event.Invoke(++value);
    }
    const std::uint64_t allocsDuring = AllocationCount() - allocsBefore;
    state.counters["per_listener"] = PerItem(8);
    state.counters["allocs_per_invoke"] =
        static_cast<double>(allocsDuring) / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(listeners[0].sum);
}
BENCHMARK(BM_Event_Invoke8PlainListeners);

// Eight listeners that are engine objects: every call first checks that its target is alive.
void BM_Event_Invoke8BehaviourListeners(benchmark::State& state) {
    engine::testkit::TestWorld fixture;
    std::vector<BehaviourListener*> listeners;
    engine::Event<void(int)> event;
    for (int i = 0; i < 8; ++i) {
        listeners.push_back(MakeBehaviour<BehaviourListener>("listener"));
        event.Add(listeners.back(), &BehaviourListener::OnValue);
    }
    int value = 0;
    const std::uint64_t allocsBefore = AllocationCount();
    for (auto _ : state) {
        event.Invoke(++value);
    }
    const std::uint64_t allocsDuring = AllocationCount() - allocsBefore;
    state.counters["per_listener"] = PerItem(8);
    state.counters["allocs_per_invoke"] =
        static_cast<double>(allocsDuring) / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(listeners[0]->sum);
}
BENCHMARK(BM_Event_Invoke8BehaviourListeners);

// --- scene loading -------------------------------------------------------------------------------

constexpr int kSceneObjects = 10000;

// A content folder with scenes/Bench.scene.json (10,000 objects) and scenes/Empty.scene.json.
// Every object has a transform and one BenchPayload whose Partner refers to another object; seven of
// every eight objects are children of the eighth.
class SceneContent {
public:
    SceneContent() {
        root = std::filesystem::temp_directory_path() / ("lumo-bench-core-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "scenes");
        std::ofstream(root / "scenes" / "Empty.scene.json") << "{ \"objects\": [] }\n";
        std::ostringstream out;
        out << "{ \"objects\": [\n";
        for (int i = 0; i < kSceneObjects; ++i) {
            const int partner = static_cast<int>((static_cast<std::int64_t>(i) * 7919 + 13) % kSceneObjects);
            out << "  { \"id\": \"o" << i << "\", \"name\": \"Crate " << i << "\"";
            if (i % 8 != 0) {
                out << ", \"parent\": \"o" << (i - i % 8) << "\"";
            }
            out << ",\n    \"transform\": { \"position\": [" << (i % 100) << ".5, 0.25, " << (i / 100)
                << ".75], \"rotation\": [0, " << (i % 360) << ", 0], \"scale\": [1, 1, 1] },\n"
                << "    \"components\": [ { \"type\": \"BenchPayload\", \"fields\": { \"Speed\": "
                << (1.0 + (i % 10) * 0.5) << ", \"Count\": " << i << ", \"Label\": \"crate-" << i
                << "\", \"Mode\": \"" << (i % 2 == 0 ? "Patrol" : "Chase")
                << "\", \"Partner\": { \"ref\": \"o" << partner << "\" } } } ] }"
                << (i + 1 < kSceneObjects ? ",\n" : "\n");
        }
        out << "] }\n";
        text = out.str();
        std::ofstream(root / "scenes" / "Bench.scene.json", std::ios::binary) << text;
    }
    ~SceneContent() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    SceneContent(const SceneContent&) = delete;
    SceneContent& operator=(const SceneContent&) = delete;

    std::filesystem::path root;
    std::string text;
};

SceneContent& Content() {
    static SceneContent content; // written once per run
    return content;
}

engine::testkit::TestWorld::Options InContent() {
    engine::testkit::TestWorld::Options options;
    options.contentRoot = Content().root;
    return options;
}

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The parse half: reading the file and parsing it (with the nesting check), as the loader does.
void BM_SceneLoad_Parse(benchmark::State& state) {
    engine::testkit::TestWorld fixture(InContent());
    const auto file = Content().root / "scenes" / "Bench.scene.json";
    double freeSeconds = 0.0;
    for (auto _ : state) {
        engine::JsonValue doc = engine::ParseJson(ReadWhole(file));
        benchmark::DoNotOptimize(doc);
        // Freeing the document is part of a load too, but timed on its own: "free_ms".
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        doc = nullptr;
        freeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["per_object"] = PerItem(kSceneObjects);
    state.counters["free_ms"] = 1000.0 * freeSeconds / static_cast<double>(state.iterations());
    state.counters["file_MB"] = static_cast<double>(Content().text.size()) / 1.0e6;
}
BENCHMARK(BM_SceneLoad_Parse)->Unit(benchmark::kMillisecond);

// The build half: objects, hierarchy, transforms, components, fields and references into a staging
// scene, from a parsed document.
void BM_SceneLoad_Build(benchmark::State& state) {
    engine::testkit::TestWorld fixture(InContent());
    engine::World& world = fixture.world();
    const engine::JsonValue doc = engine::ParseJson(Content().text);
    for (auto _ : state) {
        engine::SceneData* staging = world.CreateScene("Bench", engine::SceneKind::Staging);
        engine::SceneBuild build = engine::BuildSceneJson(doc, "scenes/Bench.scene.json", *staging);
        benchmark::DoNotOptimize(build);
        state.PauseTiming();
        if (build.fileOrder.size() != static_cast<std::size_t>(kSceneObjects)) {
            state.SkipWithError("the scene did not build");
        }
        world.DiscardStagedScene(staging);
        state.ResumeTiming();
    }
    state.counters["per_object"] = PerItem(kSceneObjects);
}
BENCHMARK(BM_SceneLoad_Build)->Unit(benchmark::kMillisecond);

// The whole load as the game does it: file, parse, build, then Awake/OnEnable of every component
// and activeSceneChanged. The scene is replaced by an empty one outside the timing.
void BM_SceneLoad_LoadSceneNow(benchmark::State& state) {
    engine::testkit::TestWorld fixture(InContent());
    engine::World& world = fixture.world();
    for (auto _ : state) {
        const bool ok = engine::SceneManager::LoadSceneNow("Bench");
        state.PauseTiming();
        if (!ok || world.ObjectCount() < static_cast<std::size_t>(kSceneObjects)) {
            state.SkipWithError("the scene did not load");
        }
        engine::SceneManager::LoadSceneNow("Empty");
        state.ResumeTiming();
    }
    state.counters["per_object"] = PerItem(kSceneObjects);
}
BENCHMARK(BM_SceneLoad_LoadSceneNow)->Unit(benchmark::kMillisecond);

// Not a target, for the whole picture: replacing the loaded 10,000-object scene by an empty one
// (OnDisable/OnDestroy of every component, then freeing the objects).
void BM_SceneLoad_UnloadByEmpty(benchmark::State& state) {
    engine::testkit::TestWorld fixture(InContent());
    for (auto _ : state) {
        state.PauseTiming();
        engine::SceneManager::LoadSceneNow("Bench");
        state.ResumeTiming();
        engine::SceneManager::LoadSceneNow("Empty");
    }
    state.counters["per_object"] = PerItem(kSceneObjects);
}
BENCHMARK(BM_SceneLoad_UnloadByEmpty)->Unit(benchmark::kMillisecond);

// --- instantiate ---------------------------------------------------------------------------------

// Copying a hierarchy of N objects (one root, rows of 100 children each with their own children):
// the cost per object should not grow with N.
void BM_Instantiate_Hierarchy(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    engine::testkit::TestWorld fixture;
    engine::GameObject* original = engine::GameObject::Create("Original");
    std::vector<engine::GameObject*> rows;
    int made = 1;
    for (int i = 0; made < count && i < 100; ++i, ++made) {
        rows.push_back(engine::GameObject::Create("Row", &original->transform()));
    }
    for (std::size_t i = 0; made < count; ++made, ++i) {
        engine::GameObject::Create("Cell", &rows[i % rows.size()]->transform());
    }
    for (auto _ : state) {
        engine::GameObject* copy = engine::Instantiate(*original);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        engine::Object::DestroyImmediate(copy);
        state.ResumeTiming();
    }
    state.counters["per_object"] = PerItem(static_cast<double>(count));
}
BENCHMARK(BM_Instantiate_Hierarchy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// --- references ----------------------------------------------------------------------------------

// One Ref to a live object, resolved again and again (the table entry stays in cache).
void BM_Ref_GetLive(benchmark::State& state) {
    engine::testkit::TestWorld fixture;
    engine::Ref<engine::GameObject> ref(engine::GameObject::Create("target"));
    for (auto _ : state) {
        engine::GameObject* object = ref.Get();
        benchmark::DoNotOptimize(object);
    }
}
BENCHMARK(BM_Ref_GetLive);

// 10,000 Refs to 10,000 live objects in shuffled order: the table is walked at random.
void BM_Ref_GetLiveShuffled(benchmark::State& state) {
    constexpr int kCount = 10000;
    engine::testkit::TestWorld fixture;
    std::vector<engine::Ref<engine::GameObject>> refs;
    for (int i = 0; i < kCount; ++i) {
        refs.emplace_back(engine::GameObject::Create("o"));
    }
    std::shuffle(refs.begin(), refs.end(), std::mt19937(42));
    for (auto _ : state) {
        for (const auto& ref : refs) {
            engine::GameObject* object = ref.Get();
            benchmark::DoNotOptimize(object);
        }
    }
    state.counters["per_get"] = PerItem(kCount);
}
BENCHMARK(BM_Ref_GetLiveShuffled);

// --- reference loops -----------------------------------------------------------------------------

// The floor for the Update figure: a virtual call through a vector of pointers to 10,000 separately
// allocated objects of about a behaviour's size, with no frame loop around it.
struct PlainUpdatable {
    virtual ~PlainUpdatable() = default;
    virtual void Update() = 0;
    std::uint64_t payload[10]{};
};
struct CountingUpdatable final : PlainUpdatable {
    [[gnu::noinline]] void Update() override { ++payload[0]; }
};

void BM_Reference_VirtualCallLoop(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<PlainUpdatable>> owned;
    std::vector<PlainUpdatable*> items;
    for (std::size_t i = 0; i < count; ++i) {
        owned.push_back(std::make_unique<CountingUpdatable>());
        items.push_back(owned.back().get());
    }
    for (auto _ : state) {
        for (PlainUpdatable* item : items) {
            benchmark::DoNotOptimize(item);
            item->Update();
        }
    }
    state.counters["per_item"] = PerItem(static_cast<double>(count));
}
BENCHMARK(BM_Reference_VirtualCallLoop)->Arg(10000);

} // namespace
} // namespace benchcore

BENCHMARK_MAIN();
