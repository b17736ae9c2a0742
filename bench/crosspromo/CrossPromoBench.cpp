// crosspromo_bench: the cross-promotion layer on the back end's demo campaigns.
//
//   crosspromo_bench --bench                     bytes of a first and a warm second launch, show times
//                                                (mean, p95, worst) of every view in both orientations
//   xvfb-run -a -s "-screen 0 1280x720x24" crosspromo_bench --view InterstitialAd
//       --orientation Landscape --screenshot out.png --at 1.5      (one of the seven views, in a window)
//
// The back end runs in-process on loopback with the demo data (`seed --demo`: real PNG, JPEG and H.264
// files) in a temporary folder; the game's shipped settings point the manager at it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "backend/Seed.h"
#include "backend/Server.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/PngWriter.h"
#include "engine/render/RenderService.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiRenderer.h"
#include "engine/render/Window.h"
#include "game/advertising/QuSettings.h"
#include "game/crosspromo/TesselAds.h"
#include "game/crosspromo/TesselAdsViews.h"
#include "game/foundation/IAdController.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SharedUtils.h"

namespace fs = std::filesystem;

namespace {

// The mediation controller's part the house ads need: the ad timer is over, reports are counted.
class BenchAds final : public engine::Behaviour, public IAdController {
public:
    // Raised once for each CrossPromoAdDisplayed report, whatever the ad type.
    int displays = 0;
    bool IsMediationInitialized() const override { return true; }
    void Initialize() override {}
    // Always true, so a show is not held back by the time since the last ad, even when shows
    // follow each other within milliseconds.
    bool IsAdTimerOver() const override { return true; }
    void ResetAdTimer() override {}
    bool ShowInterstitial() override { return false; }
    void ShowBanner() override {}
    void HideBanner() override {}
    bool IsRewardedVideoAvailable() override { return false; }
    void ShowRewardedVideo() override {}
    IHouseAdController* HouseAds() const override { return nullptr; }
    bool ShowCrosspromoInterstitialVideo() override { return false; }
    bool ShowCrosspromoInterstitial() override { return false; }
    bool ShowCrosspromoNativeVideoAd() override { return false; }
    bool ShowCrosspromoNativeAd() override { return false; }
    void HideCrosspromoNativeAd() override {}
    void ShowCrosspromoVideo() override {}
    void ShowConsentDialogue() override {}
    void SceneLoadEvent(const std::string&) override {}
    void LevelStartEvent(int) override {}
    void LevelWinEvent(int) override {}
    void LevelFailedEvent(int) override {}
    void CrossPromoAdDisplayed(AdTypes, const std::string&) override { ++displays; }
    void CrossPromoAdClicked(AdTypes, const std::string&) override {}

protected:
    // Publishing from Awake makes this component the current IAdController, so the other overrides
    // are what callers of that interface reach.
    void Awake() override { IAdController::Publish(*this); }
};

// True only when all seven kinds are ready at once. Waiting for the whole set, and not just the
// kind about to be shown, means no other kind is still being prepared when the wait ends.
bool AllReady(const TesselAds& m) {
    return m.isIconAdReady && m.isBannerAdReady && m.isInterstitialAdReady && m.isInterstitialVideoAdReady &&
           m.isVideoAdReady && m.isNativeAdReady && m.isNativeVideoAdReady;
}

// Steps the world (the server answers on its own threads) until `done`, at most `wallSeconds`.
bool StepUntil(engine::World& world, const std::function<bool()>& done, double wallSeconds) {
    // The deadline is wall time on a steady clock, so neither the world's game time nor a change
    // of the calendar clock moves it. `done` is tested before the deadline: a condition that
    // already holds returns true without a step, even with a limit of zero.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        world.Step();
        // The pause leaves processor time to the server threads, whose answers the next steps wait
        // for.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One run of the game. The world is owned here, while `manager` and `ads` are plain pointers to
// components created in it, so they must not be used once the Launch is gone.
struct Launch {
    std::unique_ptr<engine::World> world;
    TesselAds* manager = nullptr;
    BenchAds* ads = nullptr;
};

// Builds a world, configures the shared settings, adds the two components and returns only when
// every ad kind is ready. Passing the same `data` folder again is what makes a later launch warm.
// If the ads are not ready within 60 seconds the process ends with code 3, so callers never
// receive a half-ready Launch.
Launch Start(const fs::path& content, const fs::path& data, const std::string& baseUrl,
             Orientation orientation, bool headless, double hoursLater = 0.0) {
    engine::WorldConfig config;
    config.contentRoot = content;
    config.persistentDataPath = data;
    config.headless = headless;
    config.consoleLog = false;
    Launch l;
    l.world = std::make_unique<engine::World>(config);
    if (hoursLater > 0.0) {
        const double now = TesselCache::Now();
        // The time is read once and shifted, so the hook returns a fixed instant: 192 hours adds
        // 691,200 seconds. CalendarNow belongs to the class and not to the world, so the shift
        // also holds for worlds started later in the process.
        TesselCache::CalendarNow =
            std::function<double()>([now, hoursLater] { return now + hoursLater * 3600.0; });
    }
    LumoSettings::OverrideSharedData();
    // Set after OverrideSharedData and before Initialize, so the loopback address is in place when
    // the manager starts.
    LumoSettings::Instance().BackendURL = baseUrl;
    SharedUtils::GameOrientation = orientation;
    QuSettings& q = QuSettings::Instance();
    // AllReady asks for all seven kinds, so all seven are enabled; one left off could keep the
    // wait below running to its limit.
    q.enableIconAd = q.enableBannerAd = q.enableInterstitialAd = q.enableIntersitialVideoAd = true;
    q.enableVideoAd = q.enableNativeAd = q.enableNativeVideoAd = true;
    l.ads = engine::GameObject::Create("Ads")->AddComponent<BenchAds>();
    l.manager = engine::GameObject::Create("TesselAds")->AddComponent<TesselAds>();
    l.manager->Initialize();
    if (!StepUntil(
            *l.world, [&] { return AllReady(*l.manager); }, 60.0)) {
        std::fprintf(stderr, "crosspromo_bench: the demo campaigns did not become ready\n");
        std::exit(3);
    }
    return l;
}

// Shows one view by name and tells whether it came up. The TryShow calls report that themselves;
// for the icon, banner and video the answer is whether the manager holds a view after the call. An
// unknown name gives false, the same as a failed show.
bool Show(TesselAds& m, const std::string& view) {
    if (view == "IconAd") {
        m.ShowIconAd();
        return m.iconAdView.Get() != nullptr;
    }
    if (view == "BannerAd") {
        m.ShowBannerAd();
        return m.bannerAdView.Get() != nullptr;
    }
    if (view == "InterstitialAd")
        return m.TryShowInterstitialAd();
    if (view == "InterstitialVideoAd")
        return m.TryShowInterstitialVideoAd();
    if (view == "NativeAd")
        return m.TryShowNativeAd();
    if (view == "NativeVideoAd")
        return m.TryShowNativeVideoAd();
    if (view == "VideoAd") {
        m.ShowVideoAd();
        return m.videoView.Get() != nullptr;
    }
    return false;
}

} // namespace

// Returns 0 on success, 2 when the arguments lack a mode or no window opens, 3 when the view is
// not shown, and 4 when the picture cannot be written.
int main(int argc, char** argv) {
    CLI::App cli{"The cross-promotion layer on the back end's demo campaigns"};
    bool bench = false;
    std::string view = "InterstitialAd";
    std::string orientationName = "Landscape";
    fs::path screenshot;
    double at = 1.0;
    int repeats = 50;
    cli.add_flag("--bench", bench, "Measure downloads of two launches and the time of each show");
    cli.add_option("--view", view,
                   "IconAd, BannerAd, InterstitialAd, InterstitialVideoAd, NativeAd, NativeVideoAd, VideoAd");
    cli.add_option("--orientation", orientationName, "Landscape or Portrait");
    cli.add_option("--screenshot", screenshot,
                   "Write the frame at --at seconds after the show (needs a display)");
    cli.add_option("--at", at, "Seconds of game time after the show");
    cli.add_option("--repeats", repeats, "Shows per kind timed by --bench");
    // On --help or a bad option this returns from main, before any folder or server has been
    // created.
    CLI11_PARSE(cli, argc, argv);

    const fs::path source = LUMO_SOURCE_DIR;
    const fs::path content = source / "content";
    std::random_device rd;
    // The random suffix keeps runs at the same time from sharing a database or a cache.
    const fs::path scratch = fs::temp_directory_path() / ("lumo-crosspromo-bench-" + std::to_string(rd()));
    fs::create_directories(scratch / "data");
    backend::SeedOptions seed;
    seed.database = scratch / "backend.sqlite";
    seed.files = scratch / "files";
    seed.lumoSettings = content / "Resources/Quorvane/Lumoworks/LumoSettings.asset.json";
    seed.quSettings = content / "Resources/Quorvane/Quenta/QuSettings.asset.json";
    // Seeding comes before the server is constructed, because the server is given this same
    // database and files folder.
    backend::SeedDemo(seed);
    backend::ServerOptions o;
    o.database = seed.database;
    o.files = seed.files;
    o.threads = 2;
    o.logRequests = false;
    o.logSink = [](std::string_view) {};
    backend::Server server(o);
    server.Start();
    // Only the exact word "Portrait" selects portrait; any other text means landscape.
    const Orientation orientation =
        orientationName == "Portrait" ? Orientation::Portrait : Orientation::Landscape;
    int status = 0;

    if (bench) {
        // First launch, a warm second one, and a third eight days later (every file stale, unchanged).
        const char* names[] = {"first launch", "second (warm) launch", "launch 8 days later"};
        for (int launch = 0; launch < 3; ++launch) {
            // The Launch is local to the loop body, so each world is destroyed before the next one
            // opens the same data folder.
            Launch l = Start(content, scratch / "data", server.BaseUrl(), orientation, true,
                             launch == 2 ? 192.0 : 0.0);
            std::printf("%-22s downloaded file bytes %8lld, files confirmed unchanged (304) %d\n",
                        names[launch], static_cast<long long>(l.manager->DownloadedBytes()),
                        l.manager->NotModifiedCount());
        }
        // Show times in both orientations: every show of a kind waits (untimed) until the kind is
        // ready again, i.e. its next campaign's files are cached and its pictures decoded.
        for (const Orientation shown : {Orientation::Landscape, Orientation::Portrait}) {
            Launch l = Start(content, scratch / "data", server.BaseUrl(), shown, true);
            std::printf("%s\n", shown == Orientation::Portrait ? "Portrait" : "Landscape");
            for (const char* kind : {"IconAd", "BannerAd", "InterstitialAd", "InterstitialVideoAd",
                                     "NativeAd", "NativeVideoAd", "VideoAd"}) {
                std::vector<double> times;
                for (int i = 0; i < repeats; ++i) {
                    // The result is not checked: after 30 seconds the show is tried anyway, and a
                    // failed one is left out of the times.
                    StepUntil(
                        *l.world, [&] { return AllReady(*l.manager); }, 30.0);
                    // Clears any interstitial left by the previous round. The step that follows
                    // lets the world process this before the clock starts, so its cost is not
                    // counted as part of the show.
                    l.manager->DestroyAd(AdTypes::INTERSTITIAL);
                    l.manager->DestroyAd(AdTypes::INTERSTITIALVIDEO);
                    l.world->Step();
                    const auto t0 = std::chrono::steady_clock::now();
                    const bool ok = Show(*l.manager, kind);
                    const double ms =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                            .count();
                    if (ok) {
                        times.push_back(ms);
                    }
                }
                // Sorting serves both the percentile lookup and the worst time, which is the last
                // element.
                std::sort(times.begin(), times.end());
                const double mean =
                    times.empty() ? 0.0 : std::accumulate(times.begin(), times.end(), 0.0) / times.size();
                // Nearest rank: 95 percent of the count, rounded up, less one for the index. With
                // 50 times, (4750 + 99) / 100 is 48, so index 47 is used; with one time the index
                // is 0. The empty case is split off first because size() - 1 would wrap around.
                const double p95 =
                    times.empty() ? 0.0
                                  : times[std::min(times.size() - 1, (times.size() * 95 + 99) / 100 - 1)];
                std::printf("  show %-20s %3zu shows, mean %.3f ms, p95 %.3f ms, worst %.3f ms\n", kind,
                            times.size(), mean, p95, times.empty() ? 0.0 : times.back());
            }
        }
    } else {
        if (screenshot.empty()) {
            std::fprintf(stderr, "crosspromo_bench: give --bench, or --view with --screenshot\n");
            return 2;
        }
        // SDL's dummy driver lets the view run without a sound device. The final 0 keeps a value
        // already set in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        const int w = orientation == Orientation::Portrait ? 720 : 1280;
        const int h = orientation == Orientation::Portrait ? 1280 : 720;
        std::string why;
        // Opened before Start, so a machine without a display fails at once and does not wait for
        // the ads.
        std::unique_ptr<engine::Window> window = engine::Window::Open(w, h, "crosspromo", &why);
        if (!window) {
            std::fprintf(stderr, "crosspromo_bench: no window: %s\n", why.c_str());
            return 2;
        }
        Launch l = Start(content, scratch / "data", server.BaseUrl(), orientation, false);
        auto renderer = std::make_unique<engine::Renderer>();
        auto ui = std::make_unique<engine::UiRenderer>(*renderer, content / "fonts" / "DejaVuSans.ttf");
        // The lambda holds `ui` by reference, so `ui` must stay alive as long as the renderer can
        // call the overlay.
        renderer->overlay = [&ui](int width, int height) { ui->Draw(width, height); };
        auto& rendering = l.world->Service<engine::RenderService>();
        rendering.Attach(renderer.get(), window->width(), window->height());
        if (!Show(*l.manager, view)) {
            std::fprintf(stderr, "crosspromo_bench: %s was not shown\n", view.c_str());
            status = 3;
        } else {
            // Counts 60 steps to a second of game time: --at 1.5 gives 90. The loop includes its
            // upper bound, so 90 steps pass and the 91st is the one captured; --at 0 captures the
            // first.
            const int frames = static_cast<int>(at * 60.0);
            for (int i = 0; i <= frames; ++i) {
                window->PumpEvents();
                rendering.Resize(window->width(), window->height());
                if (i == frames) {
                    // The capture has to be requested before the step that draws the frame;
                    // WritePng then reads the pixels and size from the render service.
                    rendering.CaptureNextFrame();
                }
                l.world->Step();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!engine::WritePng(screenshot, rendering.capturedWidth, rendering.capturedHeight,
                                  rendering.captured, &why)) {
                std::fprintf(stderr, "crosspromo_bench: cannot write %s: %s\n", screenshot.string().c_str(),
                             why.c_str());
                status = 4;
            } else {
                std::printf("crosspromo_bench: wrote %s (%s, %s)\n", screenshot.string().c_str(),
                            view.c_str(), orientationName.c_str());
            }
        }
    }
    // The server stops before the folder holding its database and files is removed. Every world is
    // gone by now too, since each Launch lives in an inner scope.
    server.Stop();
    std::error_code ec;
    // The error_code overload does not throw on a file system error, so a failed cleanup leaves
    // the exit status as it was.
    fs::remove_all(scratch, ec);
    return status;
}
