/*
 * Runs a headless World for tests, with a manual clock, a captured log and a temporary data folder
 * of its own. The test advances it by frames, by world time or until a condition holds, and the
 * destructor takes the world down and then removes the folder unless asked to keep it.
 */
#include "engine/testing/TestWorld.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#ifndef LUMO_SOURCE_DIR
#error "LUMO_SOURCE_DIR must name the source tree"
#endif

namespace engine::testkit {

std::filesystem::path SourcePath(const std::filesystem::path& relative) {
    return std::filesystem::path(LUMO_SOURCE_DIR) / relative;
}

namespace {
std::filesystem::path MakeTempFolder() {
    // mkdtemp replaces the six X characters in this string with a unique ending, so afterwards it
    // holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    return pattern;
}
} // namespace

TestWorld::TestWorld() : TestWorld(Options{}) {}

TestWorld::TestWorld(Options options) : dataDir(MakeTempFolder()), keepData(options.keepDataFolder) {
    manualClock = std::make_shared<ManualClock>(options.frameSeconds);
    capture = std::make_shared<CaptureLogSink>();
    WorldConfig config;
    config.contentRoot = options.contentRoot.empty() ? SourcePath("content") : options.contentRoot;
    config.persistentDataPath = dataDir;
    config.headless = true;
    config.consoleLog = options.consoleLog;
    config.clock = manualClock;
    worldPtr = std::make_unique<World>(std::move(config));
    worldPtr->Log().AddSink(capture);
}

TestWorld::~TestWorld() {
    // The world goes first, so nothing in it still uses the folder while it is deleted. The error
    // code version of remove_all keeps a failed deletion from throwing out of a destructor.
    worldPtr.reset();
    if (!keepData) {
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
}

void TestWorld::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        worldPtr->Step();
    }
}

void TestWorld::RunFor(double seconds) {
    // The small allowance absorbs rounding: sixty steps of 1/60 may add up to just under 1 and
    // would otherwise cost an extra frame.
    const double end = worldPtr->TimeValues().realtimeSinceStartup + seconds - 1e-9;
    while (worldPtr->TimeValues().realtimeSinceStartup < end) {
        worldPtr->Step();
    }
}

// The condition is tested before the time limit, so success on the last step still counts, and a
// timeout of zero tests it once without stepping.
bool TestWorld::RunUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const double end = worldPtr->TimeValues().realtimeSinceStartup + timeoutSeconds;
    while (!done()) {
        if (worldPtr->TimeValues().realtimeSinceStartup >= end) {
            return false;
        }
        worldPtr->Step();
    }
    return true;
}

} // namespace engine::testkit

namespace engine::testkit {

// Limits real time instead of world time, for conditions that wait on work outside the frame loop.
// The short sleep leaves other threads room to run.
bool TestWorld::RunUntilWall(const std::function<bool()>& done, double wallSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        worldPtr->Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace engine::testkit
