/*
 * Drives scene objects and objects made in code through engine frames and checks which hooks run,
 * in what order, and when lookups and references stop seeing an object. Recorder components write
 * label:hook entries to a shared journal; Journal() returns the whole list and Only() just the
 * labels for one hook. Each test makes its TestWorld before it loads, creates or finds anything,
 * then acts, steps frames and compares. Where only later events matter, the journal is cleared
 * after the setup.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/core/CoreTestSupport.h"

using namespace engine;
using coretest::Journal;
using coretest::Only;
using coretest::Recorder;
using Strings = std::vector<std::string>;

namespace {

testkit::TestWorld::Options CoreContent() {
    testkit::TestWorld::Options options;
    options.contentRoot = testkit::SourcePath("tests/engine/core/content");
    return options;
}

// Gives null both for a missing object and for one without a Recorder. Find skips inactive
// objects, so B in the "Hooks" scene can't be reached this way.
Recorder* RecorderOf(const char* objectName) {
    GameObject* go = GameObject::Find(objectName);
    return go != nullptr ? go->GetComponent<Recorder>() : nullptr;
}

} // namespace

TEST(Lifecycle, SceneAwakeAndEnableInFileOrderBeforeAnyStart) {
    testkit::TestWorld t(CoreContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Hooks"));
    // b is inactive: its Awake waits; c2 is disabled: Awake but no OnEnable.
    EXPECT_EQ(Journal(), (Strings{"a:Awake", "a:OnEnable", "c1:Awake", "c1:OnEnable", "c2:Awake", "d:Awake",
                                  "d:OnEnable"}));
    // Loading already ran Awake and OnEnable; Start and Update need a frame. The disabled c2 gets
    // neither.
    t.Step();
    EXPECT_EQ(Only("Start"), (Strings{"a", "c1", "d"}));
    EXPECT_EQ(Only("Update"), (Strings{"a", "c1", "d"}));
    // Every Start of the frame comes before its first Update.
    const Strings all = Journal();
    const auto lastStart = std::find(all.begin(), all.end(), "d:Start");
    const auto firstUpdate = std::find(all.begin(), all.end(), "a:Update");
    // The lists above show d starting last and a updating first, so this one pair covers the whole
    // frame. A missing d:Start would yield end() and fail here too.
    EXPECT_LT(lastStart - all.begin(), firstUpdate - all.begin());
}

TEST(Lifecycle, InactiveObjectAwakesWhenFirstActivated) {
    testkit::TestWorld t(CoreContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Hooks"));
    t.Step();
    // Drops the hooks of the load and the first frame, so the lists below hold b's entries alone.
    coretest::journal.Get().clear();
    // B is inactive and Find would return null, so it is reached through the reference that D's
    // recorder holds.
    GameObject* b = GameObject::Find("C/D")->GetComponent<Recorder>()->Target.Get();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GameObject::Find("B"), nullptr) << "inactive objects are not found";
    // Awake and OnEnable run inside this call; Start waits for the next step.
    b->SetActive(true);
    EXPECT_EQ(Journal(), (Strings{"b:Awake", "b:OnEnable"}));
    t.Step();
    EXPECT_EQ(Only("Start"), (Strings{"b"}));
    // The journal isn't cleared before this toggle, so the second OnEnable is counted with the one
    // from the first activation, while Awake and Start stay at one.
    b->SetActive(false);
    b->SetActive(true);
    EXPECT_EQ(Only("Awake"), (Strings{"b"})) << "Awake runs once";
    EXPECT_EQ(Only("OnDisable"), (Strings{"b"}));
    EXPECT_EQ(Only("OnEnable"), (Strings{"b", "b"}));
    EXPECT_EQ(Only("Start"), (Strings{"b"}));
}

TEST(Lifecycle, ReplacedSceneEndsAndPersistentObjectsSurvive) {
    testkit::TestWorld t(CoreContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Hooks"));
    GameObject* c = GameObject::Find("C");
    Object::DontDestroyOnLoad(c);
    // Held as a Ref, not a raw pointer, because it is tested after the old scene has been
    // destroyed.
    Ref<Recorder> a = RecorderOf("A");
    t.Step();
    coretest::journal.Get().clear();
    SceneManager::LoadScene("Next");
    EXPECT_NE(GameObject::Find("A"), nullptr) << "the load happens in the next frame";
    // This one frame swaps the scenes and also updates the new one: n awakes and gets its first
    // Update here. C and D are missing from the OnDisable and Awake lists because surviving a load
    // doesn't switch them off or awake them again.
    t.Step();
    EXPECT_EQ(Only("OnDisable"), (Strings{"a"}));
    EXPECT_EQ(Only("OnDestroy"), (Strings{"a"})) << "b never awoke, so it gets no OnDestroy";
    EXPECT_EQ(Only("Awake"), (Strings{"n"}));
    EXPECT_FALSE(a) << "a Ref to an object of the old scene reads null";
    EXPECT_EQ(GameObject::Find("A"), nullptr);
    ASSERT_NE(GameObject::Find("C"), nullptr);
    EXPECT_NE(GameObject::Find("C/D"), nullptr) << "children of a persistent root survive too";
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Next");
    EXPECT_EQ(Only("Update"), (Strings{"c1", "d", "n"})) << "survivors keep updating";
}

TEST(Lifecycle, ReferencesAndTransformsComeFromTheFile) {
    testkit::TestWorld t(CoreContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Hooks"));
    Recorder* c1 = RecorderOf("C");
    ASSERT_NE(c1, nullptr);
    // The reference read from the file must be the very component on A, not an equal copy.
    EXPECT_EQ(c1->Other.Get(), RecorderOf("A"));
    GameObject* d = GameObject::Find("C/D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->transform().parent(), &GameObject::Find("C")->transform());
    EXPECT_NEAR(d->transform().position().y, 2.0f, 1e-5f);
    EXPECT_NEAR(d->transform().forward().x, 1.0f, 1e-5f) << "90 degrees about Y turns +Z into +X";
    EXPECT_EQ(GameObject::FindWithTag("Player"), GameObject::Find("C"));
    auto recorders = GameObject::Find("C")->GetComponentsInChildren<Recorder>();
    // The object's own recorders come first, then the child's. The disabled c2 is counted: the
    // search leaves out inactive objects, not disabled components.
    ASSERT_EQ(recorders.size(), 3u);
    EXPECT_EQ(recorders[0]->Label, "c1");
    EXPECT_EQ(recorders[1]->Label, "c2");
    EXPECT_EQ(recorders[2]->Label, "d");
}

TEST(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrameWithChildren) {
    testkit::TestWorld t(CoreContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Hooks"));
    t.Step();
    GameObject* c = GameObject::Find("C");
    // Both Refs are taken before Destroy, since afterwards the lookups no longer find C or D.
    Ref<GameObject> cRef(c);
    Ref<Recorder> d = RecorderOf("C/D");
    coretest::journal.Get().clear();
    Object::Destroy(c);
    EXPECT_EQ(GameObject::Find("C"), nullptr) << "skipped by lookups at once";
    EXPECT_EQ(GameObject::Find("D"), nullptr) << "children too";
    EXPECT_TRUE(cRef) << "memory lives until the end of the frame";
    EXPECT_TRUE(Journal().empty()) << "no hook before the teardown";
    t.Step();
    EXPECT_FALSE(cRef);
    EXPECT_FALSE(d);
    EXPECT_EQ(Only("Update"), (Strings{"a"})) << "a destroyed object gets no further Update";
    // c2 was never enabled, so it has no OnDisable, but it did awake and therefore gets OnDestroy.
    EXPECT_EQ(Only("OnDisable"), (Strings{"c1", "d"}));
    EXPECT_EQ(Only("OnDestroy"), (Strings{"c1", "c2", "d"}));
}

TEST(Lifecycle, DestroyImmediateAndComponentDestroy) {
    testkit::TestWorld t(CoreContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Hooks"));
    Ref<Recorder> a = RecorderOf("A");
    // Given a component, this removes just that component, and the Ref reads null without a step.
    Object::DestroyImmediate(a.Get());
    EXPECT_FALSE(a);
    EXPECT_NE(GameObject::Find("A"), nullptr) << "the object stays";
    EXPECT_EQ(Only("OnDestroy"), (Strings{"a"}));
    Ref<GameObject> c(GameObject::Find("C"));
    Object::DestroyImmediate(c.Get());
    EXPECT_FALSE(c);
    t.Step();
    // a's recorder is gone, C took c1, c2 and d with it, and b is still inactive, so nobody is
    // left to update.
    EXPECT_TRUE(Only("Update").empty());
}

TEST(Lifecycle, ComponentsAddedAtRunTimeAwakeAtOnce) {
    testkit::TestWorld t(CoreContent());
    GameObject* go = GameObject::Create("Made");
    auto* r = go->AddComponent<Recorder>();
    // Awake runs inside AddComponent, before a caller can set Label, so the entry carries the
    // default label "r".
    EXPECT_EQ(Only("Awake"), (Strings{"r"}));
    go->SetActive(false);
    GameObject* child = GameObject::Create("Child", &go->transform());
    auto* rc = child->AddComponent<Recorder>();
    EXPECT_EQ(Only("Awake"), (Strings{"r"})) << "under an inactive parent Awake waits";
    // Awake is still pending here, so the new label is in place when it gets logged.
    rc->Label = "child";
    go->SetActive(true);
    EXPECT_EQ(Only("Awake"), (Strings{"r", "child"}));
    t.Step();
    // r was switched off before its first frame, so its Start was still due and now runs along
    // with the child's.
    EXPECT_EQ(Only("Start"), (Strings{"r", "child"}));
    (void)r;
}

TEST(Lifecycle, DisablingOnlyTheComponentStopsItsUpdates) {
    testkit::TestWorld t;
    GameObject* go = GameObject::Create("Counter");
    auto* counter = go->AddComponent<coretest::Counter>();
    t.Step(3);
    EXPECT_EQ(counter->updates, 3);
    counter->SetEnabled(false);
    t.Step(2);
    EXPECT_EQ(counter->updates, 3);
    counter->SetEnabled(true);
    t.Step(2);
    // Frames spent disabled aren't made up: 3 + 0 + 2 = 5.
    EXPECT_EQ(counter->updates, 5);
}

TEST(Lifecycle, ReparentingUnderAnInactiveParentDisables) {
    testkit::TestWorld t;
    GameObject* off = GameObject::Create("Off");
    off->SetActive(false);
    GameObject* go = GameObject::Create("Mover");
    go->AddComponent<Recorder>();
    // The object's own active flag stays set; the inactive parent alone turns it off, and
    // OnDisable runs within the call.
    go->transform().SetParent(&off->transform());
    EXPECT_EQ(Only("OnDisable"), (Strings{"r"}));
    EXPECT_FALSE(go->activeInHierarchy());
    off->SetActive(true);
    // The first "r" dates from AddComponent, the second from the parent's activation.
    EXPECT_EQ(Only("OnEnable"), (Strings{"r", "r"}));
}
