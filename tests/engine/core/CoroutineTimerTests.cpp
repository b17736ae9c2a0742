// Timed waits at the edges of the scheduler's timer wheel: waits beyond its ring, frames longer
// than the ring, many waits in one slice of time, waits stopped before they are due.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

// Records the game time every frame (Update runs before the coroutine pass) and, for each routine,
// the frame it resumed in.
class Timers final : public Behaviour {
public:
    std::map<std::int64_t, double> timeOfFrame;
    std::vector<std::string> resumed;
    std::map<std::string, std::int64_t> frameOf;

    Coroutine Game(std::string label, double seconds) {
        co_await WaitForSeconds(seconds);
        Note(label);
    }
    Coroutine Real(std::string label, double seconds) {
        co_await WaitForSecondsRealtime(seconds);
        Note(label);
    }
    Coroutine Repeat(std::string label, double seconds, int times) {
        for (int i = 0; i < times; ++i) {
            co_await WaitForSeconds(seconds);
            Note(label + "#" + std::to_string(i));
        }
    }

protected:
    void Update() override { timeOfFrame[Time::frameCount()] = Time::time(); }

private:
    void Note(const std::string& label) {
        resumed.push_back(label);
        frameOf[label] = Time::frameCount();
    }
};

Timers* MakeTimers() {
    return GameObject::Create("timers")->AddComponent<Timers>();
}

} // namespace

TEST(CoroutineTimers, ResumeInTheFirstFrameTheyAreDue) {
    // Inside the ring, at its edge (8 s) and beyond it.
    const double lengths[] = {-1.0, 0.0, 0.01, 0.5, 1.0 / 60.0, 7.9, 8.0, 8.1, 20.0, 61.5};
    testkit::TestWorld t;
    Timers* timers = MakeTimers();
    for (double seconds : lengths) {
        timers->StartCoroutine(timers->Game(std::to_string(seconds), seconds));
    }
    t.RunFor(65.0);
    ASSERT_EQ(timers->resumed.size(), std::size(lengths));
    for (double seconds : lengths) {
        const std::string label = std::to_string(seconds);
        ASSERT_EQ(timers->frameOf.count(label), 1u) << label;
        const std::int64_t frame = timers->frameOf[label];
        // Due means reached within the clock's rounding: summing 1/60 s thirty times gives
        // 0.49999999999999994, and that frame is the one that is 0.5 s in.
        constexpr double kRounding = 1e-9;
        EXPECT_GE(timers->timeOfFrame[frame], seconds - kRounding) << label << " resumed before it was due";
        if (frame > 1) {
            EXPECT_LT(timers->timeOfFrame[frame - 1], seconds - kRounding)
                << label << " resumed a frame late";
        }
    }
}

TEST(CoroutineTimers, AFrameLongerThanTheWheelFindsEveryDueWait) {
    testkit::TestWorld t;
    Timers* timers = MakeTimers();
    // Started in this order; the ones due after the long frame resume in it in start order.
    timers->StartCoroutine(timers->Real("r40", 40.0));
    timers->StartCoroutine(timers->Real("r1", 1.0));
    timers->StartCoroutine(timers->Real("r20", 20.0));
    timers->StartCoroutine(timers->Real("r9", 9.0));
    t.world().Step(30.0);
    EXPECT_EQ(timers->resumed, (std::vector<std::string>{"r1", "r20", "r9"}));
    t.world().Step(15.0);
    EXPECT_EQ(timers->resumed.back(), "r40");

    // Game time: a large time scale makes each frame many seconds long.
    timers->resumed.clear();
    Time::SetTimeScale(100.0f);
    timers->StartCoroutine(timers->Game("g40", 40.0));
    timers->StartCoroutine(timers->Game("g1", 1.0));
    timers->StartCoroutine(timers->Game("g20", 20.0));
    timers->StartCoroutine(timers->Game("g9", 9.0));
    t.world().Step(1.0); // clamped to a third of a second of real time: 33 s of game time
    EXPECT_EQ(timers->resumed, (std::vector<std::string>{"g1", "g20", "g9"}));
    t.world().Step(1.0);
    EXPECT_EQ(timers->resumed.back(), "g40");
}

TEST(CoroutineTimers, ManyWaitsInOneSliceOfTimeSomeStopped) {
    testkit::TestWorld t;
    Timers* timers = MakeTimers();
    for (int round = 0; round < 3; ++round) {
        timers->resumed.clear();
        std::vector<std::string> expected;
        std::vector<CoroutineHandle> handles;
        for (int i = 0; i < 100; ++i) {
            const std::string label = std::to_string(round) + ":" + std::to_string(i);
            handles.push_back(timers->StartCoroutine(timers->Game(label, 0.5)));
            if (i % 3 != 1) {
                expected.push_back(label);
            }
        }
        for (int i = 1; i < 100; i += 3) {
            timers->StopCoroutine(handles[static_cast<std::size_t>(i)]);
        }
        t.RunFor(1.0);
        EXPECT_EQ(timers->resumed, expected) << "round " << round;
    }
}

TEST(CoroutineTimers, RepeatedWaitsStayOnTimeWhileOthersAreStartedAndStopped) {
    testkit::TestWorld t;
    Timers* timers = MakeTimers();
    timers->StartCoroutine(timers->Repeat("tick", 0.25, 40));
    timers->StartCoroutine(timers->Game("long", 12.0));
    // Far-away waits started and stopped again and again (the heap beyond the ring sweeps them).
    for (int frame = 0; frame < 600; ++frame) {
        std::vector<CoroutineHandle> doomed;
        for (int i = 0; i < 20; ++i) {
            doomed.push_back(timers->StartCoroutine(timers->Game("doomed", 1000.0 + i)));
        }
        for (CoroutineHandle h : doomed) {
            timers->StopCoroutine(h);
        }
        t.Step();
    }
    t.RunFor(3.0);
    EXPECT_EQ(timers->frameOf.count("doomed"), 0u);
    ASSERT_EQ(timers->frameOf.count("tick#39"), 1u);
    ASSERT_EQ(timers->frameOf.count("long"), 1u);
    const std::int64_t longFrame = timers->frameOf["long"];
    EXPECT_GE(timers->timeOfFrame[longFrame], 12.0);
    EXPECT_LT(timers->timeOfFrame[longFrame - 1], 12.0);
    EXPECT_EQ(World::Require().Coroutines().ActiveCount(), 0u);
}
