// lumo-game: the truck delivery game. Loads the first scene of its content and runs the frame loop.
//
//   lumo-game --headless --seconds 5      run five seconds of game time without a window
//   lumo-game --frames 120 --data-dir DIR
//   lumo-game --screenshot out.png --at 2   write the frame at two seconds of game time and exit
//   lumo-game --headless --until-scene MainMenu   stop after the main menu's first frame
//   lumo-game                             a window when a display is present
//   lumo-game --headless --autoplay --level 3   play level 3 by its route; 0 when it is won
//   lumo-game --headless --autoplay --level 0   the survival level
//   lumo-game --headless --autoplay   the whole game through its menus; 0 when all is done
//   lumo-game --check                      check every scene's configured data; 0 when it is sound
//
// The exit status is 0 for a clean run and 6 when the run logged an engine error (README lists all).
// Unless --quiet, the run prints a short trace: every scene change ("scene: MainMenu"), every write
// of the save file ("save: SavedGame.json written, ...") and every reminder scheduled.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <CLI/CLI.hpp>

#include "apps/lumo-game/ContentCheck.h"
#include "apps/lumo-game/GameAutoplay.h"
#include "apps/lumo-game/LevelAutoplay.h"
#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/SceneManager.h"
#include "engine/render/PngWriter.h"
#include "engine/render/RenderService.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiRenderer.h"
#include "engine/render/Window.h"
#include "engine/ui/UIInput.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/BoundedFile.h"
#include "game/foundation/SaveData.h"
#include "platform/native/LocalNotifications.h"

namespace {

// The exit status of a run that went to its end but logged at least one engine error (warnings do
// not count). The other statuses: 2 bad options or content, 3 first scene not loadable, 4 screenshot
// not written, 5 --until-scene never reached, 7 an autoplayed level not won or a whole-game autoplay
// that stopped (a button that took no press, a screen that did not come), 8 --check found faults.
constexpr int kExitEngineErrors = 6;
constexpr int kExitNotWon = 7;
constexpr int kExitCheckFindings = 8;

// What content/project.json says about the game: its first scene and its facts.
struct ProjectFile {
    std::string firstScene;
    std::string productName = "Lumo Truck Delivery";
    std::string version = "1.0.0";
    std::string companyName = "Quorvane";
    std::int32_t targetFrameRate = 60;
    template <class V> void Reflect(V& v) {
        v.Field("firstScene", firstScene);
        v.Field("productName", productName);
        v.Field("version", version);
        v.Field("companyName", companyName);
        v.Field("targetFrameRate", targetFrameRate);
    }
};

// Notices each new version of the save file after a frame. Several writes within one frame show as
// one: the trace is for people, and the file is what they can look at.
class SaveWatcher {
public:
    // A file left by an earlier run is not news: only writes from now on are.
    explicit SaveWatcher(std::filesystem::path file) : path(std::move(file)) {
        std::error_code ec;
        last = std::filesystem::last_write_time(path, ec);
        seen = !ec;
    }

    void AfterFrame() {
        std::error_code ec;
        const auto stamp = std::filesystem::last_write_time(path, ec);
        if (ec || (seen && stamp == last)) {
            return;
        }
        seen = true;
        last = stamp;
        std::printf("save: %s written%s\n", path.filename().string().c_str(), Summary().c_str());
    }

private:
    std::string Summary() const {
        // Bounded like the game's own read: a save that is a FIFO or a device must not hold the trace.
        const engine::BoundedRead file = engine::ReadFileBounded(path);
        if (!file.Ok()) {
            return "";
        }
        try {
            const auto save = engine::Json::FromJson<SaveData>(file.content);
            int unlocked = 0;
            for (const PlayerData& player : save.PlayersData) {
                unlocked += player.isUnlocked ? 1 : 0;
            }
            return ", level " + std::to_string(save.Level) + ", " + std::to_string(save.Coins) + " coins, " +
                   std::to_string(save.PlayersData.size()) + " player records (" + std::to_string(unlocked) +
                   " unlocked)";
        } catch (const engine::JsonError&) {
            return " (not readable as a save)";
        }
    }

    std::filesystem::path path;
    std::filesystem::file_time_type last{};
    bool seen = false;
};

std::filesystem::path DefaultContent() {
    if (std::filesystem::exists("content/project.json")) {
        return "content";
    }
    return std::filesystem::path(LUMO_SOURCE_DIR) / "content";
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Lumo Truck Delivery: drive, carry and deliver parcels"};
    bool headless = false;
    std::optional<long> frames;
    std::optional<double> seconds;
    std::filesystem::path content = DefaultContent();
    std::filesystem::path dataDir;
    bool quiet = false;
    std::filesystem::path screenshot;
    double screenshotAt = 1.0;
    int width = 1280;
    int height = 720;
    std::string untilScene;
    cli.add_flag("--headless", headless, "Run without a window");
    cli.add_option("--frames", frames, "Stop after this many frames")->check(CLI::PositiveNumber);
    cli.add_option("--seconds", seconds, "Stop after this much game time")->check(CLI::PositiveNumber);
    cli.add_option("--content", content, "The content folder (scenes, resources, project.json)");
    cli.add_option("--data-dir", dataDir, "The persistent data folder (saves, preferences)");
    cli.add_flag("--quiet", quiet, "Print errors only");
    cli.add_option("--screenshot", screenshot,
                   "Write the frame at --at seconds of game time to this PNG and exit");
    cli.add_option("--at", screenshotAt, "Game time of the screenshot, in seconds")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--width", width, "Window width in pixels")->check(CLI::PositiveNumber);
    cli.add_option("--height", height, "Window height in pixels")->check(CLI::PositiveNumber);
    cli.add_option("--until-scene", untilScene,
                   "Stop after the first frame of this scene and print that moment's wall-clock time");
    std::optional<int> autoplayLevel;
    bool autoplay = false;
    auto* autoplayFlag = cli.add_flag("--autoplay", autoplay,
                                      "Play the whole game through its menus, or one level with --level");
    cli.add_option("--level", autoplayLevel, "The level to autoplay, from 1; 0 is the survival level")
        ->check(CLI::NonNegativeNumber)
        ->needs(autoplayFlag);
    bool check = false;
    cli.add_flag("--check", check,
                 "Load every scene without playing and report faults in its configured data");
    CLI11_PARSE(cli, argc, argv);
    if (check) {
        headless = true;
    }
    std::optional<LevelAutoplay> player;
    std::optional<GameAutoplay> wholeGame;
    if (autoplay && autoplayLevel) {
        player.emplace(*autoplayLevel);
    } else if (autoplay) {
        wholeGame.emplace();
    }
    if (autoplay) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0); // the trace stays whole lines next to the log
    }

    const std::filesystem::path projectFile = content / "project.json";
    const auto projectText = engine::ReadFile(projectFile);
    if (!projectText) {
        std::fprintf(stderr, "lumo-game: %s not found (is --content the game's content folder?)\n",
                     projectFile.string().c_str());
        return 2;
    }
    ProjectFile project;
    try {
        engine::Json::FromJsonOverwrite(*projectText, project);
    } catch (const engine::JsonError& e) {
        std::fprintf(stderr, "lumo-game: %s: %s\n", projectFile.string().c_str(), e.what());
        return 2;
    }

    const bool wantScreenshot = !screenshot.empty();
    if (wantScreenshot) {
        // A picture needs no sound card: keep the audio on SDL's silent driver (unless asked otherwise).
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (wantScreenshot && headless) {
        std::fprintf(stderr, "lumo-game: --screenshot needs a display (run it under xvfb-run)\n");
        return 2;
    }
    std::unique_ptr<engine::Window> window;
    if (!headless) {
        std::string why;
        window = engine::Window::Open(width, height, project.productName, &why);
        if (!window) {
            if (wantScreenshot) {
                std::fprintf(stderr, "lumo-game: cannot take a screenshot: %s\n", why.c_str());
                return 2;
            }
            std::fprintf(stderr, "lumo-game: %s; running headless\n", why.c_str());
            headless = true;
        }
    }

    engine::WorldConfig config;
    config.contentRoot = content;
    config.persistentDataPath = dataDir;
    config.headless = headless;
    config.consoleLog = false;
    if (window && !wantScreenshot) {
        config.clock = std::make_shared<engine::RealClock>(); // a person plays in real time
    }
    // Held by pointer so that it can go before the exit status is decided: its shutdown writes (the
    // preferences, for one) may log errors too.
    auto worldOwner = std::make_unique<engine::World>(config);
    engine::World& world = *worldOwner;
    auto errors = std::make_shared<engine::ConsoleLogSink>(false);
    struct FilteredSink final : engine::LogSink {
        std::shared_ptr<engine::ConsoleLogSink> out;
        bool quiet;
        int errorCount = 0;
        void Write(engine::LogLevel level, std::string_view message) override {
            if (level == engine::LogLevel::Error) {
                ++errorCount;
            }
            if (!quiet || level == engine::LogLevel::Error) {
                out->Write(level, message);
            }
        }
    };
    auto sink = std::make_shared<FilteredSink>();
    sink->out = errors;
    sink->quiet = quiet;
    world.Log().AddSink(sink);

    auto& app = world.App();
    app.productName = project.productName;
    app.version = project.version;
    app.companyName = project.companyName;
    app.targetFrameRate = project.targetFrameRate;

    if (!quiet) {
        std::printf("lumo-game: %s %s, first scene %s, data in %s\n", app.productName.c_str(),
                    app.version.c_str(), project.firstScene.c_str(),
                    world.PersistentDataPath().string().c_str());
        engine::SceneManager::activeSceneChanged().Add(
            [](engine::Scene, engine::Scene to) { std::printf("scene: %s\n", to.name().c_str()); });
        platform::LocalNotifications::NotificationScheduled().Add(
            [](const platform::ScheduledNotification& scheduled) {
                const platform::LocalNotification& n = scheduled.Notification;
                std::printf("notification: \"%s\" scheduled, first at %s%s\n", n.Identifier.c_str(),
                            scheduled.FirstDelivery.c_str(),
                            n.Trigger.Repeats ? (", then every " +
                                                 std::to_string(std::lround(n.Trigger.TimeInterval)) + " s")
                                                    .c_str()
                                              : "");
            });
    }
    if (check) {
        const contentcheck::Report report = contentcheck::CheckScenes(content);
        for (const contentcheck::Finding& finding : report.findings) {
            std::printf("check: %s%s%s: %s\n", finding.file.c_str(), finding.object.empty() ? "" : ": ",
                        finding.object.c_str(), finding.message.c_str());
        }
        std::printf("check: %d scene%s, %zu finding%s\n", report.scenes, report.scenes == 1 ? "" : "s",
                    report.findings.size(), report.findings.size() == 1 ? "" : "s");
        worldOwner.reset();
        return report.findings.empty() ? 0 : kExitCheckFindings;
    }
    if (wholeGame) {
        wholeGame->Prepare();
    }
    if (player) {
        player->PrepareSession();
        project.firstScene = "GamePlay";
    }
    if (!engine::SceneManager::LoadSceneNow(project.firstScene)) {
        std::fprintf(stderr, "lumo-game: the first scene '%s' could not be loaded\n",
                     project.firstScene.c_str());
        return 3;
    }
    SaveWatcher saves(world.PersistentDataPath() / "SavedGame.json");

    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::UiRenderer> ui;
    auto& rendering = world.Service<engine::RenderService>();
    if (window) {
        renderer = std::make_unique<engine::Renderer>();
        ui = std::make_unique<engine::UiRenderer>(*renderer, content / "fonts" / "DejaVuSans.ttf");
        renderer->overlay = [&ui](int w, int h) { ui->Draw(w, h); };
        window->onPointer = [](int phase, glm::vec2 position, int pointerId) {
            if (phase == 0) {
                engine::UIInput::PointerDown(position, pointerId);
            } else if (phase == 1) {
                engine::UIInput::PointerMove(position, pointerId);
            } else {
                engine::UIInput::PointerUp(position, pointerId);
                if (pointerId != 0) {
                    engine::UIInput::PointerExit(pointerId); // a lifted finger hovers nothing
                }
            }
        };
        rendering.Attach(renderer.get(), window->width(), window->height());
        // Screenshot runs draw only the last few frames before the one they keep (see the loop).
        rendering.drawEnabled = !wantScreenshot;
    }

    // Headless and screenshot runs step game time exactly at 60 frames a second, as fast as the
    // machine allows; a window runs in real time until it is closed.
    const long frameLimit = frames ? *frames : -1;
    double timeLimit = seconds ? *seconds : -1.0;
    if (wantScreenshot) {
        timeLimit = screenshotAt;
    }
    if (headless && frameLimit < 0 && timeLimit < 0.0 && untilScene.empty() && !player && !wholeGame) {
        std::fprintf(stderr, "lumo-game: headless runs need --frames, --seconds or --until-scene\n");
        return 2;
    }
    if (!untilScene.empty() && frameLimit < 0 && timeLimit < 0.0) {
        timeLimit = 120.0; // a scene that never comes must not hold the run for ever
    }
    bool reachedScene = false;
    const double frameSeconds = 1.0 / 60.0;
    long frame = 0;
    auto nextFrame = std::chrono::steady_clock::now();
    while (!engine::Application::IsQuitRequested()) {
        if (frameLimit >= 0 && frame >= frameLimit) {
            break;
        }
        const double now = world.TimeValues().realtimeSinceStartup;
        if (timeLimit >= 0.0 && now >= timeLimit - 1e-9) {
            break;
        }
        if (window) {
            if (!window->PumpEvents()) {
                break;
            }
            rendering.Resize(window->width(), window->height());
            // A video decodes its pictures only while something draws it (the frame after the draw
            // that asked): a capture that is the first frame drawn shows its cards empty.
            constexpr double kDrawnBeforeCapture = 6.0;
            if (wantScreenshot && now + kDrawnBeforeCapture * frameSeconds >= timeLimit - 1e-9) {
                rendering.drawEnabled = true;
            }
            if (wantScreenshot && now + frameSeconds >= timeLimit - 1e-9) {
                rendering.CaptureNextFrame();
            }
        }
        world.Step();
        if (!quiet) {
            saves.AfterFrame();
        }
        if (player && player->AfterFrame(world.TimeValues().realtimeSinceStartup)) {
            ++frame;
            break;
        }
        if (wholeGame && wholeGame->AfterFrame(world.TimeValues().realtimeSinceStartup)) {
            ++frame;
            break;
        }
        if (!untilScene.empty() && engine::SceneManager::GetActiveScene().name() == untilScene) {
            // The bench's mark: this frame of the scene is complete (drawn too, in a window).
            if (window && !wantScreenshot) {
                window->Present();
            }
            const auto wall = std::chrono::system_clock::now().time_since_epoch();
            std::printf("lumo-game: first frame of %s done at wall clock %.6f s\n", untilScene.c_str(),
                        std::chrono::duration<double>(wall).count());
            ++frame;
            reachedScene = true;
            break;
        }
        if (window && !wantScreenshot) {
            window->Present();
            // Vsync may be missing (a virtual display): hold the target frame rate ourselves.
            const int fps = engine::Application::targetFrameRate();
            if (fps > 0) {
                nextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(1.0 / fps));
                const auto wall = std::chrono::steady_clock::now();
                if (nextFrame > wall) {
                    std::this_thread::sleep_until(nextFrame);
                } else {
                    nextFrame = wall;
                }
            }
        }
        ++frame;
    }
    if (wantScreenshot) {
        if (rendering.captured.empty()) {
            rendering.CaptureNextFrame();
            world.Step();
        }
        std::string why;
        if (!engine::WritePng(screenshot, rendering.capturedWidth, rendering.capturedHeight,
                              rendering.captured, &why)) {
            std::fprintf(stderr, "lumo-game: cannot write %s: %s\n", screenshot.string().c_str(),
                         why.c_str());
            return 4;
        }
        if (!quiet) {
            std::printf("lumo-game: wrote %s (%dx%d) at %.2f s\n", screenshot.string().c_str(),
                        rendering.capturedWidth, rendering.capturedHeight,
                        world.TimeValues().realtimeSinceStartup);
        }
    }
    if (!quiet) {
        std::printf("lumo-game: ran %ld frames (%.2f s), active scene %s%s\n", frame,
                    world.TimeValues().realtimeSinceStartup,
                    engine::SceneManager::GetActiveScene().name().c_str(),
                    engine::Application::IsQuitRequested() ? ", quit by the game" : "");
    }
    rendering.Detach();
    ui.reset(); // GL objects go before the context
    renderer.reset();
    worldOwner.reset();
    if (!untilScene.empty() && !reachedScene) {
        std::fprintf(stderr, "lumo-game: the scene '%s' was not reached\n", untilScene.c_str());
        return 5;
    }
    if (player && !player->Won()) {
        std::fprintf(stderr, "lumo-game: level %d not won: %s\n", *autoplayLevel,
                     player->Reason().empty() ? "the run ended first" : player->Reason().c_str());
        return kExitNotWon;
    }
    if (wholeGame && !wholeGame->Succeeded()) {
        std::fprintf(stderr, "lumo-game: autoplay stopped: %s\n",
                     wholeGame->Finished() ? wholeGame->Reason().c_str() : "the run ended first");
        return kExitNotWon;
    }
    if (sink->errorCount > 0) {
        // A broken scene or a save that cannot be written shows in scripts and CI, not only in the log.
        std::fprintf(stderr, "lumo-game: the run logged %d engine error%s\n", sink->errorCount,
                     sink->errorCount == 1 ? "" : "s");
        return kExitEngineErrors;
    }
    return 0;
}
