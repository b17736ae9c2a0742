// Fixtures of the scene-flow tests: the shipped scenes as JSON to copy into a scratch content
// folder (whole, in parts, or with a field changed), and a recorder of the save file's writes.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/data/Json.h"

namespace sceneflowtest {

// content/scenes/<name>.scene.json of the repository, parsed.
engine::JsonValue ShippedScene(std::string_view name);
// A scene of the objects with these ids (and their descendants) from `scene`.
engine::JsonValue Part(const engine::JsonValue& scene, std::initializer_list<std::string_view> rootIds);
// Sets `field` of the first component of `type`.
void SetField(engine::JsonValue& scene, std::string_view type, std::string_view field,
              engine::JsonValue value);
std::string Text(const engine::JsonValue& scene);

// The sound controller of the shipped splash scene with its two sources, in a scene of its own.
std::string SoundControllerScene();

// Counts the writes of one file made through engine::WriteFileAtomic while it lives, and calls
// `onWrite` at each, just before the new file takes the old one's place.
class WriteRecorder {
public:
    explicit WriteRecorder(std::filesystem::path file, std::function<void()> onWrite = {});
    ~WriteRecorder();
    WriteRecorder(const WriteRecorder&) = delete;
    WriteRecorder& operator=(const WriteRecorder&) = delete;

    int Count() const { return count; }

private:
    std::filesystem::path target;
    std::function<void()> callback;
    int count = 0;
};

} // namespace sceneflowtest
