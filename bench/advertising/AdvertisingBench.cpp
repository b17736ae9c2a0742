// The advertising layer's start-up and its per-event cost, headless:
//
//   Launch: from loading the "SplashScreen" scene to the mediation controller's SDK initialisation,
//   against the studio's back end in-process on loopback (the shipped project, its record,
//   placements, banner record and keys). Frames are stepped back to back on the manual clock, so the
//   time measured is the network and the game's own work, not the splash's three-second wait.
//   Target: 300 ms.
//   AnalyticsEvent: what one event costs the frame (formatting the line, queueing it). Target: 5 us.
//
//     build/bench/advertising/bench_advertising
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "backend/Credentials.h"
#include "backend/Server.h"
#include "backend/SqliteStore.h"
#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/Qu_GameAnalytics.h"
#include "game/advertising/Quenta.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SharedUtils.h"
#include "platform/analytics/AnalyticsAgent.h"

namespace {

std::filesystem::path Content() {
    return std::filesystem::path(LUMO_SOURCE_DIR) / "content";
}

// The back end with the game's project as the shipped settings describe it.
struct Backend {
    std::filesystem::path folder;
    std::unique_ptr<backend::Server> server;

    Backend() {
        std::random_device seed;
        folder = std::filesystem::temp_directory_path() / ("lumo-adv-bench-" + std::to_string(seed()));
        std::filesystem::create_directories(folder / "files");
        engine::testkit::TestWorld::Options options;
        options.contentRoot = Content();
        engine::testkit::TestWorld settingsWorld(options);
        const LumoSettings& lumo = LumoSettings::Instance();
        const QuSettings& qu = QuSettings::Instance();
        {
            backend::SqliteStore store(folder / "backend.sqlite");
            backend::Project project;
            project.id = lumo.ProjectID;
            project.name = "Parcel Truck Run";
            project.brand = "Palisto";
            project.category = "Simulation";
            project.signatureHash = backend::HashCredential(lumo.UserSignature.value_or(""));
            if (qu.UserSignature) {
                project.sdkSignatureHash = backend::HashCredential(*qu.UserSignature);
            }
            store.PutProject(project);
            store.PutRecord(project.id, "Google", backend::ProjectRecord{});
            for (const char* name : {"MainMenu", "LevelComplete", "LevelFailed", "PauseScreen"}) {
                store.PutPlacement(project.id, "Google", {name, "Network", 1});
            }
            store.PutBanner(project.id, {"Google", 4, 2, 20.0});
            store.PutKey(project.id, {"Google", "ISKey", "bench-is-key"});
            store.PutKey(project.id, {"Google", "GAGameKey", "bench-ga-game"});
            store.PutKey(project.id, {"Google", "GASecretKey", "bench-ga-secret"});
            store.PutKey(project.id, {"Google", "FBAppId", "bench-fb"});
        }
        backend::ServerOptions o;
        o.database = folder / "backend.sqlite";
        o.files = folder / "files";
        o.threads = 2;
        o.logRequests = false;
        server = std::make_unique<backend::Server>(o);
        server->Start();
    }
    ~Backend() {
        server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_LaunchToMediationInitialised(benchmark::State& state) {
    Backend backend;
    const std::string base = backend.server->BaseUrl();
    for (auto _ : state) {
        engine::testkit::TestWorld::Options options;
        options.contentRoot = Content();
        engine::testkit::TestWorld t(options);
        LumoSettings::Instance().BackendURL = base;
        LumoSettings::Instance().ProbeURL = base + "/generate_204";
        QuSettings::Instance().RegionURL = base + "/getconfig/pubvendors";
        const auto start = std::chrono::steady_clock::now();
        if (!engine::SceneManager::LoadSceneNow("SplashScreen")) {
            state.SkipWithError("the splash scene did not load");
            return;
        }
        const auto limit = start + std::chrono::seconds(5);
        while (Quenta::Instance() == nullptr || !Quenta::Instance()->IsInitialized) {
            if (std::chrono::steady_clock::now() > limit) {
                state.SkipWithError("mediation was not initialised within 5 s");
                return;
            }
            t.world().Step();
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_LaunchToMediationInitialised)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AnalyticsEvent(benchmark::State& state) {
    engine::testkit::TestWorld::Options options;
    options.contentRoot = Content();
    engine::testkit::TestWorld t(options);
    SharedUtils::EnableLogs = false; // the log line is the engine's, not the SDK's
    auto* analytics = engine::GameObject::Create("Quenta")->AddComponent<Qu_GameAnalytics>();
    analytics->InitializeAnalytics();
    if (!analytics->IsReady()) {
        state.SkipWithError("no analytics set-up resource");
        return;
    }
    int level = 0;
    for (auto _ : state) {
        analytics->LevelWinEvent(std::to_string(++level % 100));
    }
    platform::AnalyticsAgent::Get().Flush();
    state.counters["dropped"] = static_cast<double>(platform::AnalyticsAgent::Get().Dropped());
}
BENCHMARK(BM_AnalyticsEvent)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
