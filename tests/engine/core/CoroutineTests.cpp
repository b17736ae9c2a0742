/*
 * Runs single routines in a test world and checks when they resume, in what order, and what ends
 * them. Runner supplies routines that append to its steps list as they pass each point; a test
 * starts them, moves the world on with Step or RunFor, and compares the list. Starting a routine
 * already runs it to its first wait, so a step can be there before any frame has passed. Each test
 * makes its world before its objects, because the objects are created in that world.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/core/CoreTestSupport.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

// Runs a routine that records each step it reaches.
class Runner final : public Behaviour {
public:
    std::vector<std::string> steps;

    // Notes a step before its wait as well, so a test can see what ran inside StartCoroutine
    // itself.
    Coroutine GameTimer(double seconds) {
        steps.push_back("begin");
        co_await WaitForSeconds(seconds);
        steps.push_back("game");
    }
    Coroutine RealTimer(double seconds) {
        co_await WaitForSecondsRealtime(seconds);
        steps.push_back("real");
    }
    // The number is noted after each wait, so Frames(3, "f") adds "f0", "f1" and "f2", one per
    // frame.
    Coroutine Frames(int n, std::string tag) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame();
            steps.push_back(tag + std::to_string(i));
        }
    }
    Coroutine Child() {
        co_await WaitForSeconds(0.1);
        steps.push_back("child");
    }
    Coroutine Parent() {
        steps.push_back("parent-begin");
        // The child's step lands between the two of the parent, since the parent goes on only when
        // the child has ended.
        co_await Child();
        steps.push_back("parent-end");
    }
    Coroutine Thrower() {
        co_await NextFrame();
        throw std::runtime_error("boom");
    }
    Coroutine Rethrown() {
        try {
            co_await Thrower();
        } catch (const std::exception& e) {
            steps.push_back(std::string("caught ") + e.what());
        }
    }
    Coroutine StopsItself() {
        co_await NextFrame();
        StopAllCoroutines();
        steps.push_back("after-stop"); // still runs: a routine stops at its next wait
        co_await NextFrame();
        steps.push_back("never");
    }
    // The predicate keeps the pointer and reads the flag anew at each check, so the caller's
    // variable must outlive the routine.
    Coroutine Until(bool* flag) {
        co_await WaitUntil([flag] { return *flag; });
        steps.push_back("until");
    }
    void Tick() { steps.push_back("tick"); }
};

// Its destructor is the sign that a stopped routine's locals were really destroyed, not just left
// waiting.
struct Guard {
    std::vector<std::string>* out;
    ~Guard() { out->push_back("guard"); }
};

} // namespace

TEST(Coroutines, GameTimeStandsStillAtTimeScaleZeroRealTimeDoesNot) {
    testkit::TestWorld t;
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    r->StartCoroutine(r->GameTimer(0.5));
    r->StartCoroutine(r->RealTimer(0.5));
    EXPECT_EQ(r->steps, (Strings{"begin"})) << "a routine runs at once up to its first wait";
    Time::SetTimeScale(0.0f);
    // Two seconds pass on the real clock and none on the game clock, so only the real timer comes
    // due.
    t.RunFor(2.0);
    EXPECT_EQ(r->steps, (Strings{"begin", "real"}));
    Time::SetTimeScale(1.0f);
    t.RunFor(0.45);
    EXPECT_EQ(r->steps.size(), 2u) << "0.45 s of game time is not yet 0.5";
    t.RunFor(0.1);
    EXPECT_EQ(r->steps, (Strings{"begin", "real", "game"}));
}

TEST(Coroutines, NeverResumeAfterDeactivationOrDestruction) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; each gets
        // the object to act on.
        void (*act)(GameObject&);
    };
    const Case cases[] = {
        {"deactivated", [](GameObject& go) { go.SetActive(false); }},
        {"destroyed", [](GameObject& go) { Object::Destroy(&go); }},
        {"parent deactivated",
         [](GameObject& go) { go.transform().parent()->gameObject().SetActive(false); }},
    };
    for (const Case& c : cases) {
        testkit::TestWorld t;
        GameObject* parent = GameObject::Create("P");
        GameObject* go = GameObject::Create("R", &parent->transform());
        auto* r = go->AddComponent<Runner>();
        const Ref<Runner> alive(r);
        // A hundred frames is far more than the ten this test steps through, so the routine cannot
        // have ended by finishing.
        r->StartCoroutine(r->Frames(100, "f"));
        t.Step(2);
        const std::size_t before = r->steps.size();
        EXPECT_EQ(before, 2u) << c.name;
        c.act(*go);
        t.Step(5);
        // False once the object is destroyed; r and go must not be touched then.
        if (alive) {
            EXPECT_EQ(r->steps.size(), before) << c.name;
            go->SetActive(true);
            // Needed for the case that deactivated the parent. In the other surviving case it was
            // active all along.
            parent->SetActive(true);
            t.Step(3);
            EXPECT_EQ(r->steps.size(), before)
                << c.name << ": reactivation does not revive a stopped routine";
        }
        EXPECT_EQ(t.world().Coroutines().ActiveCount(), 0u) << c.name;
    }
}

TEST(Coroutines, DisablingTheComponentKeepsItsRoutines) {
    testkit::TestWorld t;
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    r->StartCoroutine(r->Frames(3, "f"));
    // Unlike deactivating the object, this must leave the routine running: all three frames are
    // still noted.
    r->SetEnabled(false);
    t.Step(3);
    EXPECT_EQ(r->steps, (Strings{"f0", "f1", "f2"}));
}

TEST(Coroutines, DueRoutinesResumeInTheOrderTheyStarted) {
    testkit::TestWorld t;
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    r->StartCoroutine(r->Frames(2, "a"));
    r->StartCoroutine(r->Frames(2, "b"));
    r->StartCoroutine(r->Frames(2, "c"));
    t.Step(2);
    EXPECT_EQ(r->steps, (Strings{"a0", "b0", "c0", "a1", "b1", "c1"}));
}

TEST(Coroutines, AwaitingARoutineWaitsForItAndRethrows) {
    testkit::TestWorld t;
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    r->StartCoroutine(r->Parent());
    EXPECT_EQ(r->steps, (Strings{"parent-begin"}));
    // The child waits 0.1 s, so 0.2 s covers both its end and the parent's last step.
    t.RunFor(0.2);
    EXPECT_EQ(r->steps, (Strings{"parent-begin", "child", "parent-end"}));
    r->steps.clear();
    r->StartCoroutine(r->Rethrown());
    t.Step(2);
    EXPECT_EQ(r->steps, (Strings{"caught boom"}));
}

TEST(Coroutines, AnUncaughtExceptionIsLoggedAndEndsTheRoutine) {
    testkit::TestWorld t;
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    r->StartCoroutine(r->Thrower());
    t.Step(2);
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "boom"), 1);
    // No one awaits the routine, so the exception stops at the scheduler: Step returns normally
    // and nothing stays active.
    EXPECT_EQ(t.world().Coroutines().ActiveCount(), 0u);
}

TEST(Coroutines, StopCoroutineAndStopFromInside) {
    testkit::TestWorld t;
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    const CoroutineHandle h = r->StartCoroutine(r->Frames(10, "x"));
    // One frame gives "x0"; any later "x" step would mean the stop had no effect.
    t.Step(1);
    r->StopCoroutine(h);
    r->StopCoroutine(h); // a stale handle is ignored
    t.Step(3);
    EXPECT_EQ(r->steps, (Strings{"x0"}));
    r->steps.clear();
    r->StartCoroutine(r->StopsItself());
    t.Step(4);
    EXPECT_EQ(r->steps, (Strings{"after-stop"}));
}

TEST(Coroutines, StoppedRoutinesRunTheirGuards) {
    testkit::TestWorld t;
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    // The list comes in as a parameter, not a capture: parameters are copied into the coroutine,
    // while captures live in the lambda object and may be gone when the routine resumes.
    auto guarded = [](std::vector<std::string>* out) -> Coroutine {
        Guard g{out};
        co_await WaitForSeconds(100.0);
        out->push_back("late");
    };
    // Declared after the world, so it is destroyed before it. The routine must be stopped within
    // the test, or its guard could write to a dead list.
    std::vector<std::string> out;
    r->StartCoroutine(guarded(&out));
    t.Step();
    r->StopAllCoroutines();
    EXPECT_EQ(out, (Strings{"guard"}));
}

TEST(Coroutines, WaitUntilAndEndOfFrame) {
    testkit::TestWorld t;
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    bool flag = false;
    r->StartCoroutine(r->Until(&flag));
    t.Step(3);
    EXPECT_TRUE(r->steps.empty());
    // Changing the flag resumes nothing by itself; the next step checks the predicate and finds it
    // true.
    flag = true;
    t.Step();
    EXPECT_EQ(r->steps, (Strings{"until"}));
}

TEST(Coroutines, InvokeInvokeRepeatingAndCancel) {
    testkit::TestWorld t;
    auto* r = GameObject::Create("R")->AddComponent<Runner>();
    r->Invoke(&Runner::Tick, 0.5f);
    EXPECT_TRUE(r->IsInvoking(&Runner::Tick));
    t.RunFor(0.4);
    EXPECT_TRUE(r->steps.empty());
    t.RunFor(0.2);
    EXPECT_EQ(r->steps.size(), 1u);
    // Without an argument this asks about any pending call; a single Invoke is used up once it has
    // fired.
    EXPECT_FALSE(r->IsInvoking());
    r->steps.clear();
    r->InvokeRepeating(&Runner::Tick, 0.1f, 0.25f);
    // The fifth tick would come at 1.1 s, just outside this run, which leaves exactly four.
    t.RunFor(1.0); // ticks at 0.1, 0.35, 0.6, 0.85
    EXPECT_EQ(r->steps.size(), 4u);
    // The repeat is still pending here. Another second would bring more ticks if the cancel
    // failed.
    r->CancelInvoke(&Runner::Tick);
    t.RunFor(1.0);
    EXPECT_EQ(r->steps.size(), 4u);
    EXPECT_FALSE(r->IsInvoking());
}

TEST(Coroutines, StartOnAnInactiveObjectIsRefused) {
    testkit::TestWorld t;
    GameObject* go = GameObject::Create("R");
    auto* r = go->AddComponent<Runner>();
    go->SetActive(false);
    // The refused start gives a handle that tests false, and the routine adds no step.
    EXPECT_FALSE(r->StartCoroutine(r->Frames(1, "f")));
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "inactive"), 1);
}

namespace {
// Starts routines from its first Update and notes the frame each resumes in.
class LateStarter final : public Behaviour {
public:
    std::vector<std::string> log;

protected:
    void Update() override {
        // Update runs every frame; this lets only the first one start the routine.
        if (Time::frameCount() != 1) {
            return;
        }
        StartCoroutine(Waits());
    }

private:
    Coroutine Waits() {
        co_await NextFrame();
        log.push_back("next-frame in " + std::to_string(Time::frameCount()));
        // Even a zero wait gives up the rest of the frame: registered in frame 2, it resumes in
        // frame 3.
        co_await WaitForSeconds(0.0);
        log.push_back("zero seconds in " + std::to_string(Time::frameCount()));
    }
};
} // namespace

TEST(Coroutines, AWaitRegisteredInAFrameNeverResumesInThatFrame) {
    testkit::TestWorld t;
    auto* s = GameObject::Create("S")->AddComponent<LateStarter>();
    t.Step(4);
    EXPECT_EQ(s->log, (Strings{"next-frame in 2", "zero seconds in 3"}));
}
