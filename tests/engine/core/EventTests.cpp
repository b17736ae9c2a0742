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
    Event<void(int)>* event = nullptr;
    void OnValue(int v) { log->push_back(name + std::to_string(v)); }
    void RemoveSelf(int v) {
        log->push_back(name + "-removes-" + std::to_string(v));
        event->Remove(this, &Listener::RemoveSelf);
    }
};

class Target final : public Behaviour {
public:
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
    event.Invoke(2);
    EXPECT_EQ(log, (Strings{"target1"}));
}

TEST(Events, EventDestroyedByItsOwnHandlerFinishesTheCall) {
    testkit::TestWorld t;
    std::vector<std::string> log;
    auto event = std::make_unique<Event<void(int)>>();
    event->Add([&](int) {
        log.push_back("destroys");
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
    coretest::journal.Get().clear();
    clicker->onClick.Invoke();
    EXPECT_EQ(coretest::Journal(), (Strings{"l:Bump", "l:Say:hello", "l:Flag:on", "runtime"}));
    clicker->onValue.Invoke(5); // the dynamic call passes 5, the static one 100
    EXPECT_EQ(listener->Counter, 105);
    clicker->onClick.RemoveAllListeners();
    coretest::journal.Get().clear();
    clicker->onClick.Invoke();
    EXPECT_EQ(coretest::Journal(), (Strings{"l:Bump", "l:Say:hello", "l:Flag:on"}))
        << "configured calls stay";
    Object::DestroyImmediate(GameObject::Find("Listener"));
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
    event.Remove(id);
    EXPECT_EQ(event.Count(), 1u) << "the list was not left pinned (an edit would copy it and lose nothing)";
    EXPECT_THROW(event.Invoke(2), std::runtime_error);
    EXPECT_EQ(calls, 2);
}
