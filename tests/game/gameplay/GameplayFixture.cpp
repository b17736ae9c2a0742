/*
 * Turns scene files into JSON that a test can edit, then writes the edited scene to scratch
 * content and runs it in a fresh test world. A test changes the scene member first, and Play then
 * builds the world and loads that scene, so the helpers that press, step or query need Play to
 * have run. From the end of Play on, the controller's trace callback appends each request to a
 * list shared with the Count overloads. The helpers that edit JSON throw when their target is
 * absent, so a changed scene file stops the test instead of letting it pass on an unedited scene.
 */
#include "tests/game/gameplay/GameplayFixture.h"

#include <stdexcept>

#include "engine/data/SceneManager.h"
#include "engine/ui/UIInput.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/GameManager.h"
#include "game/sceneflow/Lumo_SFXController.h"

namespace gameplaytest {

namespace {

engine::JsonValue ShippedScene(const std::string& name) {
    const auto path = engine::testkit::SourcePath("content/scenes/" + name + ".scene.json");
    const auto text = engine::ReadFile(path);
    if (!text) {
        throw std::runtime_error("missing " + path.string());
    }
    return engine::ParseJson(*text);
}

// The shipped sound controller with its two sources, in a scene of its own.
std::string SoundScene() {
    const engine::JsonValue splash = ShippedScene("SplashScreen");
    engine::JsonValue objects = engine::JsonValue::array();
    for (const engine::JsonValue& object : splash.at("objects")) {
        // The empty default lets objects without an id pass through the filter as non-matches.
        const std::string id = object.value("id", "");
        if (id == "sfx" || id == "music" || id == "effects") {
            objects.push_back(object);
        }
    }
    return engine::JsonValue{{"objects", objects}}.dump();
}

} // namespace

// Reads the file anew on each call, so a test that has edited its copy gets an unedited one by
// calling again.
engine::JsonValue ShippedGamePlay() {
    // The panels and the controller are tested on demonstration levels whose objectives are done by
    // buttons; the shipped levels are played by their routes in tests/game/levels.
    const auto path = engine::testkit::SourcePath("tests/game/gameplay/content/DemoGamePlay.scene.json");
    const auto text = engine::ReadFile(path);
    if (!text) {
        throw std::runtime_error("missing " + path.string());
    }
    return engine::ParseJson(*text);
}

// Returns a reference into the caller's scene, so assigning through it edits that scene. The first
// controller found wins. Fetch it again after adding or removing objects, because those can move
// what it refers to.
engine::JsonValue& ControllerFields(engine::JsonValue& scene) {
    for (engine::JsonValue& object : scene.at("objects")) {
        if (!object.contains("components")) {
            continue;
        }
        for (engine::JsonValue& component : object["components"]) {
            if (component.value("type", "") == "Lumo_GameController") {
                return component["fields"];
            }
        }
    }
    throw std::runtime_error("the scene has no game controller");
}

void RemoveObject(engine::JsonValue& scene, const std::string& id) {
    engine::JsonValue& objects = scene.at("objects");
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (it->value("id", "") == id) {
            // Erasing invalidates the loop's iterator, so the function has to return here. Only
            // the first object with the id goes.
            objects.erase(it);
            return;
        }
    }
    throw std::runtime_error("no object " + id + " in the scene");
}

// Rewards are switched on by the list being non-empty. PlainLevel(1, 1, 30, true) gives one
// objective, "Objective 1", and a 90 second countdown without rewards.
engine::JsonValue PlainLevel(int objectives, int minutes, int seconds, bool timer,
                             engine::JsonValue rewards) {
    engine::JsonValue list = engine::JsonValue::array();
    for (int i = 0; i < objectives; ++i) {
        list.push_back({{"Instruction", "Objective " + std::to_string(i + 1)}});
    }
    return {{"LevelName", "Plain"},
            {"LevelBrief", "A plain level"},
            {"PrimaryPlayer", {{"PlayerIndex", 0}}},
            {"Objectives", list},
            {"EnableTimer", timer},
            {"Minutes", minutes},
            {"Seconds", seconds},
            {"EnableRewards", !rewards.empty()},
            {"LevelRewards", rewards}};
}

engine::JsonValue CoinReward(std::initializer_list<std::pair<std::pair<float, float>, int>> windows) {
    engine::JsonValue conditions = engine::JsonValue::array();
    for (const auto& [range, amount] : windows) {
        // The window becomes a two-number array, so ((0, 49), 10) gives MinMaxTime [0, 49] and
        // RewardAmount 10. The order of the windows is kept, which matters when two of them match.
        conditions.push_back({{"MinMaxTime", {range.first, range.second}}, {"RewardAmount", amount}});
    }
    return {{"RewardType", "Coins"}, {"RewardConditions", conditions}};
}

Gameplay::Gameplay() {
    for (const char* name : {"LevelSelection", "LoadingScreen", "MainMenu"}) {
        content.EmptyScene(name);
    }
}

// The order matters: scene files are written before the world that reads them, and the session is
// set before the gameplay scene loads. The request list is not cleared here, so a test that plays
// twice and counts per run clears it itself.
void Gameplay::Play(const Session& session) {
    content.Scene("GamePlay", scene.dump());
    if (session.withSound) {
        content.Scene("Boot", SoundScene());
    }
    t = std::make_unique<engine::testkit::TestWorld>(content.Options());
    if (session.withSound) {
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Boot"));
    }
    GameManager& manager = GameManager::Instance();
    manager.SessionStartScene = session.from;
    manager.CurrentLevel = session.level;
    manager.CurrentPlayer = session.player;
    manager.CurrentGameMode = session.mode;
    if (session.beforeScene) {
        session.beforeScene();
    }
    // On a failed load the log is copied into the test's failures, since it holds the cause. FAIL
    // leaves only Play, not the calling test.
    if (!engine::SceneManager::LoadSceneNow("GamePlay")) {
        for (const auto& entry : t->logs().Entries()) {
            ADD_FAILURE() << entry.message;
        }
        FAIL() << "the gameplay scene did not load";
    }
    // The callback is attached after the load, so requests made while the scene loads are not in
    // the list.
    GC().Trace = [this](Request request, int32_t argument) { requests.emplace_back(request, argument); };
    t->Step();
}

// Searches on each call instead of keeping a pointer, so it follows a reload of the scene.
Lumo_GameController& Gameplay::GC() const {
    auto* controller = engine::FindObjectOfType<Lumo_GameController>();
    if (controller == nullptr) {
        throw std::runtime_error("no game controller in the active scenes");
    }
    return *controller;
}

bool Gameplay::Press(const std::string& path) const {
    return engine::UIInput::PressButton("GamePlayCanvas/" + path);
}

// A path that finds nothing counts as not shown, so a false result does not prove that the object
// exists.
bool Shown(const std::string& path) {
    engine::GameObject* object = engine::GameObject::Find(path);
    return object != nullptr && object->activeInHierarchy();
}

void Gameplay::DismissBrief() {
    ASSERT_TRUE(Press("LevelBrief/Window/PlayButton"));
    t->Step();
}

void Gameplay::Complete(int objectives) {
    for (int i = 0; i < objectives; ++i) {
        GameManager::Instance().ObjectiveComplete();
    }
}

int Gameplay::Count(Request request) const {
    int n = 0;
    for (const auto& r : requests) {
        n += r.first == request ? 1 : 0;
    }
    return n;
}

int Gameplay::Count(Request request, int argument) const {
    int n = 0;
    for (const auto& r : requests) {
        n += r.first == request && r.second == argument ? 1 : 0;
    }
    return n;
}

void Gameplay::RunEndSequence(double seconds) {
    t->RunUntil(
        [] {
            // The controller vanishes when its scene is left, and that ends the wait too.
            auto* gc = engine::FindObjectOfType<Lumo_GameController>();
            return gc == nullptr || gc->EndSequenceFinished();
        },
        seconds);
    t->Step();
}

std::string Gameplay::ActiveScene() const {
    return engine::SceneManager::GetActiveScene().name();
}

std::vector<std::string> Gameplay::Errors() const {
    std::vector<std::string> errors;
    for (const auto& entry : t->logs().Entries()) {
        // Searching backwards from position 0 can match only at the start, so this drops messages
        // beginning with the prefix and keeps those that merely contain it.
        if (entry.level == engine::LogLevel::Error && entry.message.rfind("Quenta.", 0) != 0) {
            errors.push_back(entry.message);
        }
    }
    return errors;
}

} // namespace gameplaytest
