// TestWorld: a World on the manual clock with a temporary persistent data folder, a chosen content
// root and a capturing log, for tests and headless tools. The folder is removed afterwards.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/core/Debug.h"
#include "engine/core/World.h"

namespace engine::testkit {

// A path inside the source tree (content/, tests' fixtures).
std::filesystem::path SourcePath(const std::filesystem::path& relative);

class TestWorld {
public:
    struct Options {
        std::filesystem::path contentRoot; // default: the repository's content/
        double frameSeconds = 1.0 / 60.0;
        bool consoleLog = false; // echo the log to stderr as well
        bool keepDataFolder = false;
    };

    TestWorld();
    explicit TestWorld(Options options);
    ~TestWorld();
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    World& world() { return *worldPtr; }
    CaptureLogSink& logs() { return *capture; }
    ManualClock& clock() { return *manualClock; }
    const std::filesystem::path& dataFolder() const { return dataDir; }

    // Steps `frames` frames of the manual clock's length.
    void Step(int frames = 1);
    // Steps until at least `seconds` of real (frame-loop) time has passed.
    void RunFor(double seconds);
    // Steps until `done` holds (checked after every frame); false when `timeoutSeconds` ran out.
    bool RunUntil(const std::function<bool()>& done, double timeoutSeconds = 10.0);
    // For work outside the frame loop (a server on another thread): steps with a short real pause
    // between frames until `done` holds; false after `wallSeconds` of wall-clock time.
    bool RunUntilWall(const std::function<bool()>& done, double wallSeconds = 10.0);

private:
    std::filesystem::path dataDir;
    bool keepData = false;
    std::shared_ptr<ManualClock> manualClock;
    std::shared_ptr<CaptureLogSink> capture;
    std::unique_ptr<World> worldPtr;
};

} // namespace engine::testkit
