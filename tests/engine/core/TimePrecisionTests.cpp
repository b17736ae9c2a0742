// Waits of a whole number of frames at a fixed frame rate resume after exactly that many frames,
// however the wait's length was computed, and game time keeps pace with real time.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

enum class WaitClock { Game, Real };
enum class Length { Exact, FromFloatDelta }; // k / fps in double, or k * the engine's float delta

class FrameWaiter final : public Behaviour {
public:
    bool resumed = false;
    Coroutine Wait(WaitClock clock, Length length, int frames, double fps) {
        // What game code writes: a number of frames' worth of the delta it was given.
        const double seconds =
            length == Length::Exact
                ? frames / fps
                : static_cast<double>(static_cast<float>(frames) * (clock == WaitClock::Game
                                                                        ? Time::deltaTime()
                                                                        : Time::unscaledDeltaTime()));
        if (clock == WaitClock::Game) {
            co_await WaitForSeconds(seconds);
        } else {
            co_await WaitForSecondsRealtime(seconds);
        }
        resumed = true;
    }
};

} // namespace

TEST(TimePrecision, AWaitOfKFramesWorthResumesAfterExactlyKFrames) {
    const double rates[] = {30.0, 60.0, 144.0};
    const int frameCounts[] = {1, 2, 3, 10, 60, 600};
    for (const WaitClock clock : {WaitClock::Game, WaitClock::Real}) {
        for (const Length length : {Length::Exact, Length::FromFloatDelta}) {
            for (const double fps : rates) {
                for (const int k : frameCounts) {
                    SCOPED_TRACE(std::string(clock == WaitClock::Game ? "game" : "real") +
                                 (length == Length::Exact ? ", exact" : ", from the float delta") + ", " +
                                 std::to_string(fps) + " fps, k=" + std::to_string(k));
                    testkit::TestWorld::Options options;
                    options.frameSeconds = 1.0 / fps;
                    testkit::TestWorld t(options);
                    t.Step(7); // start part-way into the run, where the clocks are sums of deltas
                    auto* waiter = GameObject::Create("waiter")->AddComponent<FrameWaiter>();
                    waiter->StartCoroutine(waiter->Wait(clock, length, k, fps));
                    int frames = 0;
                    while (!waiter->resumed && frames < k + 5) {
                        t.Step();
                        ++frames;
                    }
                    EXPECT_EQ(frames, k);
                }
            }
        }
    }
}

TEST(TimePrecision, GameTimeKeepsPaceWithRealTimeOverAnHourOfFrames) {
    testkit::TestWorld t; // 60 frames per second
    constexpr int kFrames = 60 * 60 * 60;
    t.Step(kFrames);
    EXPECT_EQ(Time::frameCount(), kFrames);
    EXPECT_NEAR(Time::time(), 3600.0, 1e-6);
    EXPECT_NEAR(Time::time(), Time::realtimeSinceStartup(), 1e-9);
}
