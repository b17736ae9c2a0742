/*
 * Runs scene loading, prefab instances and Instantiate against real worlds and checks which
 * objects exist afterwards. Content comes from the source tree through CoreContent, or from a
 * temporary folder that ScratchContent fills with deliberately broken scenes. Recorder components
 * leave a trace of their hooks, which Only filters by hook name, so tests can check both the order
 * of Awake calls and their absence. LoadSceneNow is checked straight away, whereas tests using
 * LoadScene or LoadSceneAsync step the world before they look.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/Instantiate.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/core/CoreTestSupport.h"

using namespace engine;
using coretest::Only;
using coretest::Recorder;
using Strings = std::vector<std::string>;

namespace {

testkit::TestWorld::Options CoreContent() {
    testkit::TestWorld::Options options;
    options.contentRoot = testkit::SourcePath("tests/engine/data/content");
    return options;
}

// A content folder made by the test, for scene files that must fail.
class ScratchContent {
public:
    // mkdtemp replaces the X characters in place, so it needs a writable string; dir copies the
    // resulting path before that string goes away. The scenes folder is made here because an
    // ofstream does not create missing directories.
    ScratchContent() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-content-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        std::filesystem::create_directories(dir / "scenes");
    }
    // The folder goes with this object, so declare it before the TestWorld that reads from it:
    // locals are destroyed in reverse order, and the world then ends first.
    ~ScratchContent() { std::filesystem::remove_all(dir); }
    // The text is written unparsed, so a case can store invalid JSON. The file is closed when the
    // statement ends and can be loaded at once.
    void Scene(const std::string& name, const std::string& text) const {
        std::ofstream(dir / "scenes" / (name + ".scene.json")) << text;
    }
    testkit::TestWorld::Options Options() const {
        testkit::TestWorld::Options options;
        options.contentRoot = dir;
        return options;
    }
    std::filesystem::path dir;
};

} // namespace

TEST(Scenes, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    testkit::TestWorld t(CoreContent());
    // Gives the test a scene that must stay active while the next one is staged; its Awake calls
    // are the four counted below.
    ASSERT_TRUE(SceneManager::LoadSceneNow("Hooks"));
    std::vector<std::pair<std::string, std::string>> changes;
    // Added after Hooks became active, so the single change expected at the end is the switch to
    // Next.
    SceneManager::activeSceneChanged().Add(
        [&](Scene from, Scene to) { changes.emplace_back(from.name(), to.name()); });
    auto op = SceneManager::LoadSceneAsync("Next");
    op->allowSceneActivation = false;
    // Several frames pass with activation held back, so progress has to stop at 0.9 and stay
    // there, not merely pass through it.
    t.Step(5);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Hooks");
    EXPECT_EQ(GameObject::Find("N"), nullptr) << "a staged scene is not visible";
    EXPECT_TRUE(Only("Awake").size() == 4u) << "staged objects get no hooks";
    op->allowSceneActivation = true;
    // One frame is enough once activation is allowed, because the staged scene has already been
    // loaded.
    t.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Next");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, "Next");
}

TEST(Scenes, CoroutineAwaitsASceneLoad) {
    testkit::TestWorld t(CoreContent());
    GameObject* keeper = GameObject::Create("Keeper");
    // The coroutine runs on a component of Keeper, so Keeper has to outlive the scene switch that
    // the coroutine waits for.
    Object::DontDestroyOnLoad(keeper);
    auto* r = keeper->AddComponent<Recorder>();
    bool loaded = false;
    // The flag is a parameter because parameters are copied into the coroutine frame, while
    // captures stay in the lambda object and would dangle if that went first.
    auto routine = [](bool* flag) -> Coroutine {
        co_await SceneManager::LoadSceneAsync("Next");
        *flag = GameObject::Find("N") != nullptr;
    };
    r->StartCoroutine(routine(&loaded));
    // The flag turns true only if N can be found right when the await resumes, so the scene must
    // be active by then. The bound turns a coroutine that never resumes into a failure instead of
    // an endless loop.
    EXPECT_TRUE(t.RunUntil([&] { return loaded; }, 1.0));
}

TEST(Scenes, BrokenFilesNameTheFileAndObjectAndLoadNothing) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    // Each scene breaks one rule, from syntax through types and references to the parent chain.
    // UnknownComponent and WrongComponent put a valid object before the faulty one, so a loader
    // that created objects as it read would leave one behind and change the object count.
    const Case cases[] = {
        {"BadJson", R"({ "objects": [ { "id": "x", )", "BadJson.scene.json"},
        {"UnknownComponent", R"({ "objects": [ { "id": "ok", "components": [ { "type": "Recorder" } ] },
                                              { "id": "bad", "components": [ { "type": "NoSuchThing" } ] } ] })",
         "object 'bad': unknown component type 'NoSuchThing'"},
        {"Dangling", R"({ "objects": [ { "id": "r", "components": [ { "type": "Recorder",
                         "fields": { "Other": { "ref": "ghost" } } } ] } ] })",
         "dangling reference to 'ghost'"},
        {"WrongComponent",
         R"({ "objects": [ { "id": "plain" }, { "id": "r", "components": [ { "type": "Recorder",
                         "fields": { "Other": { "ref": "plain" } } } ] } ] })",
         "'plain' lacks the component"},
        {"WrongType", R"({ "objects": [ { "id": "r", "components": [ { "type": "Recorder",
                         "fields": { "Counter": "seven" } } ] } ] })",
         "object 'r': component 'Recorder': 'Counter': expected integer"},
        {"MissingParent", R"({ "objects": [ { "id": "r", "parent": "nobody" } ] })",
         "parent 'nobody' not found"},
        {"Cycle", R"({ "objects": [ { "id": "a", "parent": "b" }, { "id": "b", "parent": "a" } ] })",
         "cycle"},
        {"UnknownMethod", R"({ "objects": [ { "id": "c", "components": [ { "type": "Clicker", "fields": {
                         "onClick": [ { "target": { "ref": "c" }, "component": "Clicker", "method": "Nope" } ] } } ] } ] })",
         "object 'c'"},
    };
    // Every case gets its own folder and world, so the exact error count and the object count
    // carry nothing over from the case before.
    for (const Case& c : cases) {
        ScratchContent content;
        content.Scene(
            "Good",
            R"({ "objects": [ { "id": "g", "name": "G", "components": [ { "type": "Recorder" } ] } ] })");
        content.Scene(c.name, c.text);
        testkit::TestWorld t(content.Options());
        ASSERT_TRUE(SceneManager::LoadSceneNow("Good"));
        // Taken once Good is loaded, so any object left over from the failed load makes the later
        // count differ.
        const std::size_t objectsBefore = World::Require().ObjectCount();
        SceneManager::LoadScene(c.name);
        t.Step();
        // Must be fatal: the next line calls back() on the log entries, which is undefined when
        // there are none.
        ASSERT_EQ(t.logs().Count(LogLevel::Error), 1) << c.name;
        const std::string message = t.logs().Entries().back().message;
        EXPECT_NE(message.find(std::string("scenes/") + c.name + ".scene.json"), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_EQ(SceneManager::GetActiveScene().name(), "Good") << c.name;
        EXPECT_NE(GameObject::Find("G"), nullptr) << c.name;
        EXPECT_EQ(World::Require().ObjectCount(), objectsBefore) << c.name << ": nothing half loaded";
    }
}

TEST(Scenes, UnknownSceneNameIsAnErrorNamingIt) {
    testkit::TestWorld t(CoreContent());
    SceneManager::LoadScene("Nowhere");
    auto op = SceneManager::LoadSceneAsync("Nowhere");
    t.Step();
    // Both ways of loading report the name, hence two entries.
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "'Nowhere'"), 2);
    // A failed operation still counts as done, so code that polls isDone does not wait for ever;
    // failed() tells the two outcomes apart.
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    // No scene was loaded before, so the world keeps the scene it started with.
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Untitled");
}

TEST(Scenes, PrefabInstancesWithOverrides) {
    testkit::TestWorld t(CoreContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Prefabs"));
    GameObject* holder = GameObject::Find("Holder");
    ASSERT_NE(holder, nullptr);
    GameObject* first = GameObject::Find("Holder/Box");
    ASSERT_NE(first, nullptr);
    auto* firstBox = first->GetComponent<Recorder>();
    // The first instance keeps the prefab's own label although the second overrides it, so
    // overrides must not write through to the shared template.
    EXPECT_EQ(firstBox->Label, "box");
    // Compared by address: both instances have a child named Lid, and only the one under this
    // instance is right.
    EXPECT_EQ(firstBox->Target.Get(), &first->transform().Find("Lid")->gameObject())
        << "refs stay inside the instance";
    GameObject* second = GameObject::Find("SecondBox");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tag, "Pickable");
    EXPECT_FLOAT_EQ(second->transform().position().x, 5.0f);
    auto* secondBox = second->GetComponent<Recorder>();
    EXPECT_EQ(secondBox->Label, "box2");
    EXPECT_EQ(secondBox->Counter, 7);
    // This override reaches a child of the prefab, not just its root.
    EXPECT_FALSE(second->transform().Find("Lid")->gameObject().activeSelf());
    // The reference is set on an object outside the prefab, so the scene's id for the instance has
    // to resolve to the created root object.
    EXPECT_EQ(holder->GetComponent<Recorder>()->Target.Get(), second)
        << "the instance id names the prefab root";
}

TEST(Scenes, InstantiateKeepsTheShapeAndSiblingOrderOfTheHierarchy) {
    testkit::TestWorld t;
    GameObject* root = GameObject::Create("Root");
    GameObject* a = GameObject::Create("A", &root->transform());
    GameObject::Create("B", &root->transform());
    GameObject* c = GameObject::Create("C", &root->transform());
    GameObject::Create("A1", &a->transform());
    GameObject* a2 = GameObject::Create("A2", &a->transform());
    GameObject::Create("C1", &c->transform());
    // The one inactive object, placed at the deepest level, shows that the active flag is copied
    // along with the shape.
    GameObject::Create("A2x", &a2->transform())->SetActive(false);
    // Depth first, each object as "name<parent" in sibling order.
    const auto shape = [](GameObject& top) {
        Strings out;
        std::vector<Transform*> stack{&top.transform()};
        while (!stack.empty()) {
            Transform* n = stack.back();
            stack.pop_back();
            out.push_back(n->gameObject().name + "<" + (n->parent() ? n->parent()->gameObject().name : "") +
                          (n->gameObject().activeSelf() ? "" : " (off)"));
            for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it) {
                stack.push_back(*it);
            }
        }
        return out;
    };
    GameObject* copy = Instantiate(*root);
    EXPECT_EQ(copy->name, "Root(Clone)");
    // The root's name also appears in the entries of its three children, so the suffix has to go
    // before the shapes are compared.
    copy->name = "Root";
    EXPECT_EQ(shape(*copy), shape(*root));
    // Guards the comparison above: two equally incomplete lists would match as well.
    EXPECT_EQ(shape(*root).size(), 8u);
}

TEST(Scenes, InstantiateCopiesFieldsAndRedirectsInnerReferences) {
    testkit::TestWorld t(CoreContent());
    GameObject* prefab = Resources::Load<GameObject>("Test/Box");
    ASSERT_NE(prefab, nullptr);
    // The template is a real GameObject but inactive, which goes with the empty Awake list checked
    // next.
    EXPECT_FALSE(prefab->activeInHierarchy());
    EXPECT_TRUE(Only("Awake").empty()) << "a prefab template never awakes";
    EXPECT_EQ(Resources::Load<GameObject>("Test/Box"), prefab) << "cached";
    EXPECT_EQ(Resources::Load<GameObject>("Test/Missing"), nullptr);

    GameObject* parent = GameObject::Create("Parent");
    parent->transform().localPosition = {10.0f, 0.0f, 0.0f};
    GameObject* copy = Instantiate(*prefab, &parent->transform());
    EXPECT_EQ(copy->name, "Box(Clone)");
    // No Step has run since the call, so these hooks can only have come from Instantiate itself;
    // the parent's Awake precedes the child's.
    EXPECT_EQ(Only("Awake"), (Strings{"box", "lid"})) << "the copy awakes inside Instantiate";
    auto* box = copy->GetComponent<Recorder>();
    EXPECT_EQ(box->Counter, 1);
    EXPECT_EQ(box->Target.Get(), &copy->transform().Find("Lid")->gameObject());
    // The parent stands at x = 10 and the lid's world position is 10 as well, so the copy was
    // placed relative to its new parent.
    EXPECT_FLOAT_EQ(copy->transform().Find("Lid")->position().x, 10.0f);
    // The source here is a live instance, not the template, and its Target points at its own lid;
    // the new copy must point at the new lid instead. The quaternion takes w first, so (1, 0, 0,
    // 0) means no rotation.
    GameObject* placed = Instantiate(*copy, glm::vec3(0.0f, 3.0f, 0.0f), glm::quat(1, 0, 0, 0));
    EXPECT_FLOAT_EQ(placed->transform().position().y, 3.0f);
    EXPECT_EQ(placed->GetComponent<Recorder>()->Target.Get(), &placed->transform().Find("Lid")->gameObject());
}
