// Game time and real time as the frame loop sees them. Values change only at the start of a frame
// (World::Step); nothing in game code reads the wall clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

struct TimeState {
    double time = 0.0;                 // game time, scaled
    double unscaledTime = 0.0;         // real time of the frame loop
    double realtimeSinceStartup = 0.0; // real time, advanced by every step
    double fixedTime = 0.0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f; // a long frame counts as this much game time at most
    float timeScale = 1.0f;
    std::int64_t frameCount = 0;
    bool inFixedStep = false;
};

class Time {
public:
    // Seconds of game time since the last frame (the fixed step inside FixedUpdate).
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static double time();
    static double unscaledTime();
    static double realtimeSinceStartup();
    static float timeScale();
    // Negative values are refused (kept at 0), as a real engine does.
    static void SetTimeScale(float scale);
    static std::int64_t frameCount();
};

// Where a frame's real duration comes from.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds of real time since the previous call (the first call gives the first frame's length).
    virtual double NextFrameDelta() = 0;
};

// Exact, repeatable steps for tests and the headless run.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double frameSeconds = 1.0 / 60.0) : step(frameSeconds) {}
    double NextFrameDelta() override { return step; }
    void SetFrameSeconds(double seconds) { step = seconds; }
    double FrameSeconds() const { return step; }

private:
    double step;
};

// The wall clock, for the window.
class RealClock final : public Clock {
public:
    double NextFrameDelta() override;

private:
    std::chrono::steady_clock::time_point last{};
    bool started = false;
};

} // namespace engine
