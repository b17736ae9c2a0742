/*
 * Turns the repository's scene files into scenes that a test can load by themselves. ShippedScene
 * parses a file, Part cuts subtrees out of it, SetField changes a value in place, and Text turns
 * the result back into JSON for a scratch content folder. WriteRecorder works apart from these,
 * through a hook in the atomic file writer.
 */
#include "tests/game/sceneflow/SceneflowFixtures.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/testing/TestWorld.h"
#include "engine/util/AtomicFile.h"

namespace sceneflowtest {

engine::JsonValue ShippedScene(std::string_view name) {
    const auto path = engine::testkit::SourcePath("content/scenes/" + std::string(name) + ".scene.json");
    const auto text = engine::ReadFile(path);
    if (!text) {
        throw std::runtime_error("missing " + path.string());
    }
    return engine::ParseJson(*text);
}

engine::JsonValue Part(const engine::JsonValue& scene, std::initializer_list<std::string_view> rootIds) {
    std::set<std::string> kept(rootIds.begin(), rootIds.end());
    engine::JsonValue objects = engine::JsonValue::array();
    // Parents come before their children in our files, so one pass collects whole subtrees.
    for (const engine::JsonValue& object : scene.at("objects")) {
        const std::string id = object.value("id", "");
        const std::string parent = object.value("parent", "");
        if (kept.count(id) != 0 || (!parent.empty() && kept.count(parent) != 0)) {
            kept.insert(id);
            engine::JsonValue copy = object;
            // A kept object becomes a root when its parent was left out, and also when it was
            // itself asked for by id, even if its parent is kept too.
            if (kept.count(parent) == 0 || std::find(rootIds.begin(), rootIds.end(), id) != rootIds.end()) {
                copy.erase("parent");
            }
            objects.push_back(copy);
        }
    }
    return engine::JsonValue{{"objects", objects}};
}

void SetField(engine::JsonValue& scene, std::string_view type, std::string_view field,
              engine::JsonValue value) {
    for (engine::JsonValue& object : scene.at("objects")) {
        if (!object.contains("components")) {
            continue;
        }
        for (engine::JsonValue& component : object["components"]) {
            if (component.value("type", "") == type) {
                component["fields"][std::string(field)] = std::move(value);
                // Stops at the first match; value has been moved from and could not be stored
                // again.
                return;
            }
        }
    }
    // Throwing keeps a test from quietly running with the shipped value after a component was
    // renamed.
    throw std::runtime_error("no component " + std::string(type) + " in the scene");
}

std::string Text(const engine::JsonValue& scene) {
    return scene.dump(2);
}

std::string SoundControllerScene() {
    return Text(Part(ShippedScene("SplashScreen"), {"sfx"}));
}

WriteRecorder::WriteRecorder(std::filesystem::path file, std::function<void()> onWrite)
    : target(std::move(file)), callback(std::move(onWrite)) {
    // The hook is a single global slot that holds this pointer, so keep one recorder alive at a
    // time; the destructor empties the slot.
    engine::testhooks::afterTempWritten = [this](const std::filesystem::path& temp) {
        const std::string prefix = target.filename().string() + ".tmp";
        if (temp.parent_path() == target.parent_path() && temp.filename().string().rfind(prefix, 0) == 0) {
            ++count;
            if (callback) {
                callback();
            }
        }
    };
}

WriteRecorder::~WriteRecorder() {
    engine::testhooks::afterTempWritten = nullptr;
}

} // namespace sceneflowtest
