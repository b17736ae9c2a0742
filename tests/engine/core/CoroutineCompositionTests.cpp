// Composed waits (WhenAny, WhenAll, WithTimeout) and routines that return a value (Task<T>).
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Composition.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"
#include "engine/testing/TestWorld.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

// Notes when the routine that holds it ends, by finishing or by being stopped.
struct Guard {
    Strings* out;
    std::string name;
    // After a normal finish this follows the routine's own note, as in "a@2" then "a:gone". A
    // routine stopped while waiting leaves only the "gone" entry, which is how the tests tell the
    // two endings apart.
    ~Guard() { out->push_back(name + ":gone"); }
};

// A behaviour whose routines note each step with the frame it happened in.
class Composer final : public Behaviour {
public:
    Strings steps;

    // A step noted before the first world step carries "@0".
    void Note(const std::string& step) { steps.push_back(step + "@" + std::to_string(Time::frameCount())); }

    // The name is taken by value because the coroutine keeps its own copy across waits; a
    // reference to the caller's temporary would dangle after the first one. With n = 0 the routine
    // never waits and finishes as soon as it is started.
    Coroutine Frames(std::string name, int n) {
        Guard guard{&steps, name};
        for (int i = 0; i < n; ++i) {
            co_await NextFrame();
        }
        Note(name);
    }
    // The predicate is never true, so only being stopped ends this routine. A ":resumed" step
    // would break the expected lists.
    Coroutine Never(std::string name) {
        Guard guard{&steps, name};
        co_await WaitUntil([] { return false; });
        Note(name + ":resumed");
    }
    // Holds no guard, so its failure shows only through what the awaiting routine notes.
    Coroutine Throws(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame();
        }
        throw std::runtime_error("part failed");
    }
    Task<int> Count(int frames, int value) {
        for (int i = 0; i < frames; ++i) {
            co_await NextFrame();
        }
        co_return value;
    }
    // The awaited value becomes the length of the text: Count gives 3, so the result is "xxx".
    Task<std::string> Spell(int frames) {
        const int n = co_await Count(frames, 3); // tasks await tasks
        co_return std::string(static_cast<std::size_t>(n), 'x');
    }
    Task<int> Fails() {
        co_await NextFrame();
        throw std::runtime_error("task failed");
    }

    // WhenAny gives the position of the part that ended first, counted from 0: with lengths 4 and
    // 1 it is "b", noted as "first=1".
    Coroutine FirstOf(int a, int b) {
        const std::size_t first = co_await WhenAny(Frames("a", a), Frames("b", b));
        Note("first=" + std::to_string(first));
    }
    Coroutine AllOf(int a, int b, int c) {
        co_await WhenAll(Frames("a", a), Frames("b", b), Frames("c", c));
        Note("all");
    }
    // The same wait as AllOf, with the number of parts known only at run time. The list is moved
    // into WhenAll, so parts must not be used afterwards.
    Coroutine AllOfList(std::vector<int> lengths) {
        std::vector<Coroutine> parts;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            parts.push_back(Frames("p" + std::to_string(i), lengths[i]));
        }
        co_await WhenAll(std::move(parts));
        Note("all");
    }
    // Around a plain routine WithTimeout gives a bool, true when the work ended before the limit.
    // Around a task it gives an optional value, as in ValueOrTimeout.
    Coroutine TimedOut(int frames, double seconds) {
        const bool ended = co_await WithTimeout(Frames("work", frames), WaitForSeconds(seconds));
        Note(ended ? "in-time" : "timed-out");
    }
    // The two tasks run one after the other: with 2 frames Count ends in frame 2, and only then
    // does Spell(1) start, ending in frame 3.
    Coroutine Value(int frames) {
        const int v = co_await Count(frames, 42);
        Note("value=" + std::to_string(v));
        Note("spelt=" + co_await Spell(1));
    }
    Coroutine ValueOrTimeout(int frames, double realSeconds) {
        const std::optional<int> v =
            co_await WithTimeout(Count(frames, 7), WaitForSecondsRealtime(realSeconds));
        Note(v ? "value=" + std::to_string(*v) : std::string("no value"));
    }
    // Throws(2) fails while the other part is still waiting. That part is stopped before the
    // exception arrives here, so "other:gone" comes before "caught".
    Coroutine CatchesPart() {
        try {
            co_await WhenAll(Throws(2), Never("other"));
            Note("unreachable");
        } catch (const std::exception& e) {
            Note(std::string("caught ") + e.what());
        }
    }
    Coroutine CatchesTask() {
        try {
            const int v = co_await Fails();
            Note("unreachable " + std::to_string(v));
        } catch (const std::exception& e) {
            Note(std::string("caught ") + e.what());
        }
    }
    // Builds a nested wait in which neither innermost part can end by itself. Only the 10 s limit
    // could resume the parent, so a test has that long to end the owner first.
    Coroutine Pending() {
        Guard guard{&steps, "parent"};
        co_await WhenAny(Never("x"), WithTimeout(Never("y"), WaitForSeconds(10.0)));
        Note("parent:resumed");
    }
};

Composer* MakeComposer() {
    return GameObject::Create("composer")->AddComponent<Composer>();
}

} // namespace

// The parent resumes in the frame the deciding part ends in; the parts still waiting are stopped
// there and then (their guards run) and never resume.
TEST(CoroutineComposition, WhenAnyResumesWithTheFirstAndCancelsTheRestCleanly) {
    struct Case {
        int a, b;
        Strings expected;
    };
    const Case cases[] = {
        {2, 5, {"a@2", "a:gone", "b:gone", "first=0@2"}},
        {4, 1, {"b@1", "b:gone", "a:gone", "first=1@1"}},
        {0, 3, {"a@0", "a:gone", "first=0@0"}}, // decided before waiting: b never starts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
        testkit::TestWorld t;
        Composer* r = MakeComposer();
        // Starting runs the routine up to its first real wait. With a = 0 the first part ends
        // right here, in frame 0, before b is started, so b leaves no guard entry.
        r->StartCoroutine(r->FirstOf(c.a, c.b));
        // Eight frames go past the longest part, 5 frames, so a cancelled part that still resumed
        // would add a step.
        t.Step(8);
        EXPECT_EQ(r->steps, c.expected);
        EXPECT_EQ(t.world().Coroutines().ActiveCount(), 0u) << "no part left behind";
    }
}

TEST(CoroutineComposition, WhenAllResumesAfterTheLastPart) {
    testkit::TestWorld t;
    Composer* r = MakeComposer();
    // Both routines wait side by side, which also checks their order within a frame: in frame 2
    // "c" of the first one ends before "p0" of the second, and each "all" follows its own last
    // part.
    r->StartCoroutine(r->AllOf(3, 1, 2));
    r->StartCoroutine(r->AllOfList({2, 4}));
    t.Step(6);
    EXPECT_EQ(r->steps, (Strings{"b@1", "b:gone", "c@2", "c:gone", "p0@2", "p0:gone", "a@3", "a:gone",
                                 "all@3", "p1@4", "p1:gone", "all@4"}));
}

TEST(CoroutineComposition, ATimeOutFiresOnItsClockAndStopsTheWait) {
    struct Case {
        int workFrames;
        double seconds;
        Strings expected;
    };
    const Case cases[] = {
        // 0.1 s of game time is 6 frames at 60 fps.
        {30, 0.1, {"work:gone", "timed-out@6"}},
        {3, 0.1, {"work@3", "work:gone", "in-time@3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workFrames);
        testkit::TestWorld t;
        Composer* r = MakeComposer();
        r->StartCoroutine(r->TimedOut(c.workFrames, c.seconds));
        // Forty frames go past the 30 of the longer work, so work that outlived its time-out would
        // show up as "work@30".
        t.Step(40);
        EXPECT_EQ(r->steps, c.expected);
    }
}

TEST(CoroutineComposition, ATimeOutInGameTimeWaitsWhileTheGameIsPaused) {
    testkit::TestWorld t;
    Composer* r = MakeComposer();
    Time::SetTimeScale(0.0f);
    // The work counts frames, which go on while game time stands still. Its 1000 frames keep it
    // from ending before the time-out.
    r->StartCoroutine(r->TimedOut(1000, 0.1));
    t.Step(20);
    EXPECT_TRUE(r->steps.empty());
    Time::SetTimeScale(1.0f);
    // The 20 paused frames add nothing to the wait. These 6 frames of 1/60 s make up the whole 0.1
    // s, so it fires in frame 26.
    t.Step(6);
    EXPECT_EQ(r->steps, (Strings{"work:gone", "timed-out@26"}));
}

TEST(CoroutineComposition, ATaskGivesItsValueToTheRoutineAwaitingIt) {
    testkit::TestWorld t;
    Composer* r = MakeComposer();
    r->StartCoroutine(r->Value(2));
    t.Step(5);
    EXPECT_EQ(r->steps, (Strings{"value=42@2", "spelt=xxx@3"}));
}

TEST(CoroutineComposition, ATaskWithATimeOutGivesItsValueOrNothing) {
    struct Case {
        int frames;
        const char* expected;
    };
    // The limit of 0.1 s is 6 frames: a count of 2 beats it, a count of 20 does not.
    const Case cases[] = {{2, "value=7@2"}, {20, "no value@6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        testkit::TestWorld t;
        Composer* r = MakeComposer();
        Time::SetTimeScale(0.0f); // the time-out is in real time
        r->StartCoroutine(r->ValueOrTimeout(c.frames, 0.1));
        t.Step(25);
        EXPECT_EQ(r->steps, (Strings{c.expected}));
    }
}

TEST(CoroutineComposition, AnExceptionInAPartOrATaskReachesTheAwaitingRoutine) {
    testkit::TestWorld t;
    Composer* r = MakeComposer();
    r->StartCoroutine(r->CatchesPart());
    r->StartCoroutine(r->CatchesTask());
    t.Step(4);
    // The task fails after one frame and the part after two, so the routine started second is the
    // first to note its exception.
    EXPECT_EQ(r->steps, (Strings{"caught task failed@1", "other:gone", "caught part failed@2"}));
    EXPECT_EQ(t.world().Coroutines().ActiveCount(), 0u);
}

// Nothing of a composed wait resumes once its owner is gone: not the awaiting routine, not a part.
TEST(CoroutineComposition, AnOwnerGoneWhileAComposedWaitIsPendingResumesNothing) {
    enum class Ending { Destroyed, Deactivated, Stopped };
    for (const Ending ending : {Ending::Destroyed, Ending::Deactivated, Ending::Stopped}) {
        SCOPED_TRACE(static_cast<int>(ending));
        testkit::TestWorld t;
        Composer* r = MakeComposer();
        // Destruction takes effect during a later step and leaves r dangling, so after that step
        // the object is reached only through this reference.
        Ref<Composer> ref(r);
        r->StartCoroutine(r->Pending());
        t.Step(3);
        // The parent, its two parts, and the two parts of the time-out inside the second.
        ASSERT_EQ(t.world().Coroutines().ActiveCount(), 5u);
        switch (ending) {
        case Ending::Destroyed:
            Object::Destroy(&r->gameObject());
            break;
        case Ending::Deactivated:
            r->gameObject().SetActive(false);
            break;
        case Ending::Stopped:
            r->StopAllCoroutines();
            break;
        }
        // Still the same frame: r can be read here even after Destroy, and the three guards must
        // already have run.
        Strings gone = r->steps;
        // Sorted because the order in which the guards run is not part of what is checked.
        std::sort(gone.begin(), gone.end());
        EXPECT_EQ(gone, (Strings{"parent:gone", "x:gone", "y:gone"})) << "stopped at once, cleanly";
        EXPECT_EQ(t.world().Coroutines().ActiveCount(), 0u);
        // 700 frames at 60 fps are about 11.7 s, against a limit of 10 s.
        t.Step(700); // well past the time-out
        if (Composer* alive = ref.Get()) {
            // The three steps are the guard entries; a resumed routine would have added a fourth.
            EXPECT_EQ(alive->steps.size(), 3u) << "none resumed";
        } else {
            EXPECT_EQ(ending, Ending::Destroyed);
        }
    }
}
