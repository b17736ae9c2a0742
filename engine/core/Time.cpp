/*
 * Time reads and adjusts the current world's time values, so its calls need a world to exist.
 * RealClock is separate: it measures the real time between successive calls.
 */
#include "engine/core/Time.h"

#include <algorithm>

#include "engine/core/World.h"

namespace engine {

namespace {
TimeState& State() {
    return World::Require().TimeValues();
}
} // namespace

float Time::deltaTime() {
    const TimeState& s = State();
    // Inside a fixed step the fixed values stand in, so the same game code works in both kinds of
    // update.
    return s.inFixedStep ? s.fixedDeltaTime : s.deltaTime;
}
float Time::unscaledDeltaTime() {
    return State().unscaledDeltaTime;
}
float Time::fixedDeltaTime() {
    return State().fixedDeltaTime;
}
void Time::SetFixedDeltaTime(float seconds) {
    // The floor keeps the step above zero, as a zero step would never move fixed time forward.
    State().fixedDeltaTime = std::max(seconds, 0.0001f);
}
double Time::time() {
    const TimeState& s = State();
    return s.inFixedStep ? s.fixedTime : s.time;
}
double Time::unscaledTime() {
    return State().unscaledTime;
}
double Time::realtimeSinceStartup() {
    return State().realtimeSinceStartup;
}
float Time::timeScale() {
    return State().timeScale;
}
void Time::SetTimeScale(float scale) {
    State().timeScale = std::max(scale, 0.0f);
}
std::int64_t Time::frameCount() {
    return State().frameCount;
}

double RealClock::NextFrameDelta() {
    const auto now = std::chrono::steady_clock::now();
    // The first call has no earlier reading to subtract, so it starts the measurement and reports
    // 0.
    if (!started) {
        started = true;
        last = now;
        return 0.0;
    }
    const double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    return dt;
}

} // namespace engine
