// The per-world idioms behind every process-wide value of the game: WorldStatic values built in
// place (move-only sole owners), PersistentSingleton components and SettingsAssetSlot assets.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/core/WorldStatic.h"
#include "engine/data/Asset.h"
#include "engine/data/SceneManager.h"
#include "engine/data/SettingsAssetSlot.h"
#include "engine/testing/TestWorld.h"

using engine::GameObject;
using engine::testkit::TestWorld;

namespace {

// Counts its own constructions and destructions, so a test sees a value built once and owned once.
struct Counted {
    // Shared by all instances and not tied to a world, so the counts can still be read after a
    // world has ended.
    static inline int alive = 0;
    static inline int built = 0;
    int value = 7;
    Counted() {
        ++alive;
        ++built;
    }
    ~Counted() { --alive; }
    // With copying deleted there is no implicit move either, so ownership can pass only through
    // the unique_ptr.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

// The empty braces value-initialise the pointer, so each world begins with null.
engine::WorldStatic<std::unique_ptr<Counted>> owner{};
engine::WorldStatic<int> plain{41};

// Tries to become the world's one instance as soon as it awakes, and keeps the outcome in setUp.
class Keeper final : public engine::Behaviour {
public:
    static inline engine::PersistentSingleton<Keeper> singleton;
    bool setUp = false;

protected:
    // Claim returns true for the instance that takes the place. For a later one it returns false
    // and destroys that component's object, so setup work belongs behind this result.
    void Awake() override { setUp = singleton.Claim(*this); }
};

struct SlotSettings final : engine::Asset {
    int Number = 1;
    bool Pulled = false;
    // Pulled is left out on purpose of the reflected fields: a file can't set it, so a true value
    // proves that the onLoad callback ran.
    template <class V> void Reflect(V& v) { v.Field("Number", Number); }
};
// The variable exists to make the registration run during static initialisation, before a test
// loads an asset whose "type" is this name.
[[maybe_unused]] const bool registered = engine::RegisterSettingsAsset<SlotSettings>("SlotSettings");

// Never loaded by another test: the type is this file's own.
engine::SettingsAssetSlot<SlotSettings> settings{"Test/SlotSettings",
                                                 [](SlotSettings& s) { s.Pulled = true; }};

} // namespace

TEST(WorldStaticValues, MoveOnlyValuesAreBuiltInPlaceAndDieWithTheirWorld) {
    // The counters outlive every world, so they are reset here for a repeated run in the same
    // process.
    Counted::alive = Counted::built = 0;
    {
        TestWorld t;
        EXPECT_FALSE(owner.Get()) << "a move-only value starts value-initialised";
        owner = std::make_unique<Counted>();
        EXPECT_EQ(owner.Get()->value, 7);
        EXPECT_EQ(plain.Get(), 41);
        // Changes the value in this world only; the fresh world below reads 41 again.
        plain = 5;
    }
    EXPECT_EQ(Counted::alive, 0) << "the world owned it and destroyed it";
    TestWorld fresh;
    EXPECT_FALSE(owner.Get()) << "a fresh world starts empty again";
    EXPECT_EQ(plain.Get(), 41) << "and copyable values from their initial value";
    // Still one: starting the second world didn't construct another Counted.
    EXPECT_EQ(Counted::built, 1);
}

TEST(PersistentSingletons, TheFirstStaysAcrossLoadsAndACopyDestroysItsOwnObject) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto root = std::filesystem::temp_directory_path() / ("singleton-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "scenes");
    // Both scenes are empty, so the Keepers in this test are the ones created in code.
    for (const char* name : {"A", "B"}) {
        std::ofstream(root / "scenes" / (std::string(name) + ".scene.json")) << R"({"objects": []})";
    }
    {
        TestWorld t(TestWorld::Options{root});
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("A"));
        EXPECT_EQ(Keeper::singleton.Get(), nullptr);
        // Awake runs inside AddComponent, so the claim is settled when the pointer comes back.
        Keeper* first = GameObject::Create("First")->AddComponent<Keeper>();
        EXPECT_TRUE(first->setUp);
        EXPECT_EQ(Keeper::singleton.Get(), first);

        // The losing object is already marked as destroyed, but its memory lasts until the end of
        // the frame, so setUp can be read as long as no step comes between.
        Keeper* second = GameObject::Create("Second")->AddComponent<Keeper>();
        EXPECT_FALSE(second->setUp);
        EXPECT_EQ(GameObject::Find("Second"), nullptr) << "gone for lookups at once";
        EXPECT_EQ(Keeper::singleton.Get(), first);

        // The test never calls DontDestroyOnLoad itself; the claim is what carries First over the
        // replacement of scene A.
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("B"));
        EXPECT_EQ(Keeper::singleton.Get(), first) << "kept across the load";
        EXPECT_NE(GameObject::Find("First"), nullptr);

        GameObject::Destroy(&first->gameObject());
        EXPECT_EQ(Keeper::singleton.Get(), nullptr) << "null from the moment it is destroyed";
        t.Step();
        Keeper* third = GameObject::Create("Third")->AddComponent<Keeper>();
        EXPECT_TRUE(third->setUp) << "a new one may take the place of a destroyed one";
    }
    TestWorld fresh(TestWorld::Options{root});
    EXPECT_EQ(Keeper::singleton.Get(), nullptr) << "per world";
    std::filesystem::remove_all(root);
}

TEST(SettingsAssetSlots, TheResourceOrTheDefaultsOnceAndOnLoadRunsOnEither) {
    const auto root = std::filesystem::temp_directory_path() / ("slot-" + std::to_string(::getpid()));
    // The slot's path "Test/SlotSettings" is looked up below Resources with the ending
    // .asset.json.
    const auto file = root / "Resources" / "Test" / "SlotSettings.asset.json";
    std::filesystem::create_directories(file.parent_path());
    struct Case {
        const char* text; // null: no file
        int number;
        bool fallback;
    };
    // A missing file leaves the default 1. A matching type yields the file's 5. A file naming
    // another type is refused as a whole, so its 5 is ignored and the default 1 stands.
    const Case cases[] = {
        {nullptr, 1, true},
        {R"({"type": "SlotSettings", "fields": {"Number": 5}})", 5, false},
        {R"({"type": "OtherSettings", "fields": {"Number": 5}})", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "no file");
        // Clears what the previous case wrote; for a missing file, remove does nothing and reports
        // no error.
        std::filesystem::remove(file);
        if (c.text != nullptr) {
            std::ofstream(file) << c.text;
        }
        // The slot is a static shared by all cases; a new world per case is what makes it load
        // again.
        TestWorld t(TestWorld::Options{root});
        SlotSettings& first = settings.Get();
        EXPECT_EQ(first.Number, c.number);
        EXPECT_TRUE(first.Pulled) << "onLoad ran on the instance taken";
        EXPECT_EQ(settings.IsFallback(), c.fallback);
        // 9 is neither the default nor the file's value, so a second load would show up as 1 or 5.
        first.Number = 9;
        EXPECT_EQ(&settings.Get(), &first) << "loaded once per world";
        EXPECT_EQ(settings.Get().Number, 9);
    }
    std::filesystem::remove_all(root);
}
