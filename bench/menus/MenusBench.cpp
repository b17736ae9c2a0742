// A menu-to-menu switch as the player sees it, the fade excluded: from the request to change scene
// (what the fade system asks once the screen is covered) to the end of the first frame of the new
// scene, main menu to level selection, with the shipped content (the sound controller and the coin
// store alive, as after the splash screen). Target: 30 ms.
#include <benchmark/benchmark.h>

#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"

namespace {

void MainMenuToLevelSelection(benchmark::State& state) {
    engine::testkit::TestWorld t;
    engine::SceneManager::LoadSceneNow("SplashScreen");
    t.RunUntil([] { return engine::SceneManager::GetActiveScene().name() == "MainMenu"; }, 10.0);
    t.Step(2);
    for (auto _ : state) {
        state.PauseTiming();
        engine::SceneManager::LoadSceneNow("MainMenu");
        t.Step(2);
        state.ResumeTiming();
        engine::SceneManager::LoadScene("LevelSelection");
        t.Step(); // the load happens at the start of this frame, which is the new scene's first
        benchmark::DoNotOptimize(engine::SceneManager::GetActiveScene().name());
    }
    if (engine::SceneManager::GetActiveScene().name() != "LevelSelection") {
        state.SkipWithError("level selection was not reached");
    }
}
BENCHMARK(MainMenuToLevelSelection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void LevelSelectionToPlayerSelection(benchmark::State& state) {
    engine::testkit::TestWorld t;
    engine::SceneManager::LoadSceneNow("SplashScreen");
    t.RunUntil([] { return engine::SceneManager::GetActiveScene().name() == "MainMenu"; }, 10.0);
    for (auto _ : state) {
        state.PauseTiming();
        engine::SceneManager::LoadSceneNow("LevelSelection");
        t.Step(2);
        state.ResumeTiming();
        engine::SceneManager::LoadScene("PlayerSelection");
        t.Step();
        benchmark::DoNotOptimize(engine::SceneManager::GetActiveScene().name());
    }
}
BENCHMARK(LevelSelectionToPlayerSelection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
