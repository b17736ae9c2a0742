// A frame of a level of the shipped gameplay scene, headless: the whole frame loop with the game
// controller, its countdown, the objective line's animation and the player's controls, plus the
// layout of the gameplay screen (its draw list, as the renderer and the pointer would build it).
// Steady play and the end sequence are measured separately, each with the heap allocations it made
// per frame (this executable counts every operator new of the main thread).
//
//     build/bench/gameplay/bench_gameplay
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/core/AllocationCounter.h"
#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/UIDrawList.h"
#include "game/foundation/GameManager.h"
#include "game/gameplay/Lumo_GameController.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The shipped scene at level 1 with its brief dismissed, a few frames in.
struct Level {
    engine::testkit::TestWorld fixture;
    engine::UIDrawList layout;
    Lumo_GameController* controller = nullptr;

    Level() {
        GameManager::Instance().SessionStartScene = Scenes::LevelSelection;
        GameManager::Instance().CurrentLevel = 1;
        if (!engine::SceneManager::LoadSceneNow("GamePlay")) {
            throw std::runtime_error("the gameplay scene did not load");
        }
        controller = engine::FindObjectOfType<Lumo_GameController>();
        Frame();
        controller->HideLevelBrief();
        for (int i = 0; i < 120; ++i) {
            Frame();
        }
    }
    void Frame() {
        fixture.world().Step(kFrame);
        layout.Build();
    }
};

void BM_LevelFrame_SteadyPlay(benchmark::State& state) {
    Level level;
    // Warm: the draw list and the timer wheels have their capacity, the countdown has ticked.
    for (int i = 0; i < 240; ++i) {
        level.Frame();
    }
    const std::uint64_t before = benchcore::AllocationCount();
    std::int64_t frames = 0;
    for (auto _ : state) {
        level.Frame();
        ++frames;
        if (level.controller->LevelTime < 10) {
            state.PauseTiming();
            level.controller->LevelTime = 80; // keep the clock away from the end
            state.ResumeTiming();
        }
    }
    const std::uint64_t allocations = benchcore::AllocationCount() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["draw_items"] = static_cast<double>(level.layout.Items().size());
}
BENCHMARK(BM_LevelFrame_SteadyPlay)->Unit(benchmark::kMicrosecond);

// The frames of the end sequence: from the win (reported outside the timing) through the delays,
// the result panel, the rewards panel and the final pause, until the sequence has finished.
void BM_LevelFrame_EndSequence(benchmark::State& state) {
    std::uint64_t allocations = 0;
    std::uint64_t allocatingFrames = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto level = std::make_unique<Level>();
        GameManager::Instance().ObjectiveComplete();
        GameManager::Instance().ObjectiveComplete(); // the win: rewards paid, progress saved
        level->Frame();
        state.ResumeTiming();
        while (!level->controller->EndSequenceFinished()) {
            const std::uint64_t before = benchcore::AllocationCount();
            level->Frame();
            const std::uint64_t made = benchcore::AllocationCount() - before;
            allocations += made;
            allocatingFrames += made != 0 ? 1 : 0;
            ++frames;
        }
        state.PauseTiming();
        level.reset();
        state.ResumeTiming();
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["allocating_frames"] =
        static_cast<double>(allocatingFrames) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_LevelFrame_EndSequence)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
