/*
 * Checks how an event behaves when its list of handlers changes under it: handlers that add,
 * remove or throw during a call, an event destroyed by its own handler, and subscribers destroyed
 * while still subscribed. Handlers write to a log, and a test invokes the event with different
 * numbers so that each log entry shows which call produced it. One test loads a scene to check
 * calls configured in data beside listeners added at run time. The last two watch the length of
 * the list as thousands of subscribers come and go.
 */
#include <gtest/gtest.h>

#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/core/CoreTestSupport.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

struct Listener {
    std::vector<std::string>* log;
    std::string name;
    // Needed only by RemoveSelf, which uses it unchecked; a listener subscribed with OnValue alone
    // can leave it null.
    Event<void(int)>* event = nullptr;
    void OnValue(int v) { log->push_back(name + std::to_string(v)); }
    void RemoveSelf(int v) {
        log->push_back(name + "-removes-" + std::to_string(v));
        event->Remove(this, &Listener::RemoveSelf);
    }
};

class Target final : public Behaviour {
public:
    // Must be set before the event is invoked, since OnValue writes through it unchecked.
    std::vector<std::string>* log = nullptr;
    void OnValue(int v) { log->push_back("target" + std::to_string(v)); }
};

} // namespace

TEST(Events, HandlerRemovingItselfDoesNotDisturbTheCurrentCall) {
    testkit::TestWorld t;
    std::vector<std::string> log;
    Event<void(int)> event;
    Listener a{&log, "a", &event};
    Listener b{&log, "b", &event};
    event.Add(&a, &Listener::RemoveSelf);
    event.Add(&b, &Listener::OnValue);
    // The first handler drops out in the middle of this call, yet the second must still be
    // reached: "b1" would be missing if the removal shifted the list being walked.
    event.Invoke(1);
    event.Invoke(2);
    EXPECT_EQ(log, (Strings{"a-removes-1", "b1", "b2"}));
}

TEST(Events, AddingDuringInvokeJoinsFromTheNextCall) {
    testkit::TestWorld t;
    std::vector<std::string> log;
    Event<void(int)> event;
    Listener late{&log, "late"};
    event.Add([&](int v) {
        log.push_back("first" + std::to_string(v));
        // This runs on every call, so the second one adds another entry. That entry too waits for
        // the next call, which is why "late2" appears once.
        event.Add(&late, &Listener::OnValue);
    });
    event.Invoke(1);
    EXPECT_EQ(log, (Strings{"first1"}));
    event.Invoke(2);
    EXPECT_EQ(log, (Strings{"first1", "first2", "late2"}));
}

TEST(Events, RemoveTakesExactlyOneOccurrenceTheLastAdded) {
    testkit::TestWorld t;
    std::vector<std::string> log;
    Event<void(int)> event;
    Listener a{&log, "a"};
    Listener b{&log, "b"};
    event.Add(&a, &Listener::OnValue);
    event.Add(&b, &Listener::OnValue);
    event.Add(&a, &Listener::OnValue);
    // The list is a, b, a. Taking out the first entry would log "b0" before "a0", so the order
    // shows that the last one went.
    event.Remove(&a, &Listener::OnValue);
    event.Invoke(0);
    EXPECT_EQ(log, (Strings{"a0", "b0"}));
    event.Remove(&b, &Listener::RemoveSelf); // never added: nothing happens
    EXPECT_EQ(event.Count(), 2u);
}

TEST(Events, DestroyedTargetIsSkipped) {
    testkit::TestWorld t;
    std::vector<std::string> log;
    Event<void(int)> event;
    GameObject* go = GameObject::Create("T");
    auto* target = go->AddComponent<Target>();
    target->log = &log;
    event.Add(target, &Target::OnValue);
    event.Invoke(1);
    Object::DestroyImmediate(go);
    // The event still holds the subscription; the call must notice that its target is gone and not
    // use the pointer.
    event.Invoke(2);
    EXPECT_EQ(log, (Strings{"target1"}));
}

TEST(Events, EventDestroyedByItsOwnHandlerFinishesTheCall) {
    testkit::TestWorld t;
    std::vector<std::string> log;
    auto event = std::make_unique<Event<void(int)>>();
    event->Add([&](int) {
        log.push_back("destroys");
        // Destroys the event while its Invoke is still running. The handler after this one must be
        // called all the same, so the call cannot depend on the event object from here on.
        event.reset();
    });
    event->Add([&](int v) { log.push_back("second" + std::to_string(v)); });
    event->Invoke(5);
    EXPECT_EQ(log, (Strings{"destroys", "second5"}));
}

TEST(Events, PersistentListenersFromDataThenRuntimeOnes) {
    testkit::TestWorld::Options options;
    options.contentRoot = testkit::SourcePath("tests/engine/core/content");
    testkit::TestWorld t(options);
    ASSERT_TRUE(SceneManager::LoadSceneNow("Events"));
    auto* clicker = GameObject::Find("Button")->GetComponent<coretest::Clicker>();
    auto* listener = GameObject::Find("Listener")->GetComponent<coretest::Recorder>();
    ASSERT_EQ(clicker->onClick.GetPersistentEventCount(), 3);
    clicker->onClick.AddListener([] { coretest::Note("runtime"); });
    // Loading the scene runs hooks that write to the journal as well, so it is emptied to leave
    // only the calls made by the event.
    coretest::journal.Get().clear();
    clicker->onClick.Invoke();
    EXPECT_EQ(coretest::Journal(), (Strings{"l:Bump", "l:Say:hello", "l:Flag:on", "runtime"}));
    clicker->onValue.Invoke(5); // the dynamic call passes 5, the static one 100
    EXPECT_EQ(listener->Counter, 105);
    // Takes away the listener added at run time; the three calls from the scene are not touched.
    clicker->onClick.RemoveAllListeners();
    coretest::journal.Get().clear();
    clicker->onClick.Invoke();
    EXPECT_EQ(coretest::Journal(), (Strings{"l:Bump", "l:Say:hello", "l:Flag:on"}))
        << "configured calls stay";
    Object::DestroyImmediate(GameObject::Find("Listener"));
    // Cleared after the destruction, because the recorder notes its own OnDestroy.
    coretest::journal.Get().clear();
    clicker->onClick.Invoke();
    EXPECT_TRUE(coretest::Journal().empty());
}

TEST(Events, AThrowingHandlerLeavesTheEventUsable) {
    testkit::TestWorld t;
    Event<void(int)> event;
    int calls = 0;
    event.Add([&](int) {
        ++calls;
        throw std::runtime_error("handler failed");
    });
    EXPECT_THROW(event.Invoke(1), std::runtime_error);
    const std::uint64_t id = event.Add([&](int) { ++calls; });
    // Removes by id the handler just added. If it stayed, the list would hold two.
    event.Remove(id);
    EXPECT_EQ(event.Count(), 1u) << "the list was not left pinned (an edit would copy it and lose nothing)";
    EXPECT_THROW(event.Invoke(2), std::runtime_error);
    // Both calls come from the throwing handler, which counts before it throws.
    EXPECT_EQ(calls, 2);
}

// A process-long event outlives its subscribers: the delegates of destroyed ones go.
TEST(Events, AnEventWhoseSubscribersWereDestroyedShrinksBack) {
    constexpr int kSubscribers = 10000;
    for (const bool boundToMethod : {true, false}) { // Add(target, &T::Method), Add(function, owner)
        SCOPED_TRACE(boundToMethod ? "methods" : "owned functions");
        testkit::TestWorld t;
        std::vector<std::string> log;
        Event<void(int)> event;
        auto* survivor = GameObject::Create("survivor")->AddComponent<Target>();
        survivor->log = &log;
        // The survivor is added first, so removing the others must keep the entry at the front.
        event.Add(survivor, &Target::OnValue);
        for (int i = 0; i < kSubscribers; ++i) {
            GameObject* go = GameObject::Create("subscriber");
            auto* target = go->AddComponent<Target>();
            target->log = &log;
            if (boundToMethod) {
                event.Add(target, &Target::OnValue);
            } else {
                // The lambda holds a bare pointer, so the owner passed beside it is what lets the
                // event skip the call once the target is destroyed.
                event.Add([target](int v) { target->OnValue(v); }, target);
            }
            Object::Destroy(go);
        }
        // Destroy has not taken effect yet, so the list still holds 10,000 subscribers and the
        // survivor.
        ASSERT_EQ(event.Count(), static_cast<std::size_t>(kSubscribers + 1));
        t.Step();
        event.Invoke(7);
        EXPECT_EQ(log, (Strings{"target7"})) << "the destroyed ones are not called";
        // The call that skipped the destroyed entries also dropped them, leaving the survivor.
        EXPECT_EQ(event.Count(), 1u);
        event.Invoke(8);
        EXPECT_EQ(log, (Strings{"target7", "target8"}));
    }
}

// Without any invocation, subscribers that come and go leave the list as long as a small multiple
// of those alive at once, not of all there ever were.
TEST(Events, SubscribersThatComeAndGoKeepTheListBounded) {
    testkit::TestWorld t;
    std::vector<std::string> log;
    Event<void(int)> event;
    std::size_t longest = 0;
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 50; ++i) {
            GameObject* go = GameObject::Create("subscriber");
            auto* target = go->AddComponent<Target>();
            target->log = &log;
            event.Add(target, &Target::OnValue);
            Object::Destroy(go);
        }
        // The round's 50 objects are destroyed here, so the next round's additions meet a list of
        // dead entries and have to clear them out.
        t.Step();
        // Keeps the highest length seen at the end of a round. The limit of 200 is four times the
        // 50 alive at once.
        longest = std::max(longest, event.Count());
    }
    EXPECT_LE(longest, 200u) << "10,000 subscribers passed through, at most 50 at a time";
    event.Invoke(1);
    EXPECT_TRUE(log.empty());
    // With no live subscriber left, one call empties the list completely.
    EXPECT_EQ(event.Count(), 0u);
}
