// lumo-game: the truck delivery game. Loads the first scene of its content and runs the frame loop.
//
//   lumo-game --headless --seconds 5      run five seconds of game time without a window
//   lumo-game --frames 120 --data-dir DIR
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/SceneManager.h"
#include "engine/util/AtomicFile.h"

namespace {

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
    cli.add_flag("--headless", headless, "Run without a window");
    cli.add_option("--frames", frames, "Stop after this many frames")->check(CLI::PositiveNumber);
    cli.add_option("--seconds", seconds, "Stop after this much game time")->check(CLI::PositiveNumber);
    cli.add_option("--content", content, "The content folder (scenes, resources, project.json)");
    cli.add_option("--data-dir", dataDir, "The persistent data folder (saves, preferences)");
    cli.add_flag("--quiet", quiet, "Print errors only");
    CLI11_PARSE(cli, argc, argv);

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

    if (!headless) {
        // The window comes with the renderer; until then every run is headless.
        std::fprintf(stderr, "lumo-game: no window support in this build, running headless\n");
        headless = true;
    }

    engine::WorldConfig config;
    config.contentRoot = content;
    config.persistentDataPath = dataDir;
    config.headless = headless;
    config.consoleLog = false;
    engine::World world(config);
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

    if (!engine::SceneManager::LoadSceneNow(project.firstScene)) {
        std::fprintf(stderr, "lumo-game: the first scene '%s' could not be loaded\n",
                     project.firstScene.c_str());
        return 3;
    }
    if (!quiet) {
        std::printf("lumo-game: %s %s, scene %s, data in %s\n", app.productName.c_str(), app.version.c_str(),
                    project.firstScene.c_str(), world.PersistentDataPath().string().c_str());
    }

    // Headless runs step game time exactly at the target frame rate, as fast as the machine allows.
    const long frameLimit = frames ? *frames : -1;
    const double timeLimit = seconds ? *seconds : -1.0;
    if (frameLimit < 0 && timeLimit < 0.0) {
        std::fprintf(stderr, "lumo-game: headless runs need --frames or --seconds\n");
        return 2;
    }
    long frame = 0;
    while (!engine::Application::IsQuitRequested()) {
        if (frameLimit >= 0 && frame >= frameLimit) {
            break;
        }
        if (timeLimit >= 0.0 && world.TimeValues().realtimeSinceStartup >= timeLimit - 1e-9) {
            break;
        }
        world.Step();
        ++frame;
    }
    if (!quiet) {
        std::printf("lumo-game: ran %ld frames (%.2f s), active scene %s%s\n", frame,
                    world.TimeValues().realtimeSinceStartup,
                    engine::SceneManager::GetActiveScene().name().c_str(),
                    engine::Application::IsQuitRequested() ? ", quit by the game" : "");
    }
    return 0;
}
