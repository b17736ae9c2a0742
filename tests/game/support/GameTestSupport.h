// Helpers shared by the game's tests: a content folder made by the test (the shipped resources
// plus scenes of its own), and readers of the captured log.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/testing/TestWorld.h"

namespace gametest {

// A temporary content root. With `shippedResources` its Resources folder holds links to the
// repository's content/Resources subfolders and a copy of content/project.json, so the real settings
// assets, prefabs and persistent services load; scenes (and any extra resources) are the test's.
class ScratchContent {
public:
    explicit ScratchContent(bool shippedResources = true);
    ~ScratchContent();
    ScratchContent(const ScratchContent&) = delete;
    ScratchContent& operator=(const ScratchContent&) = delete;

    // Writes content/scenes/<name>.scene.json.
    void Scene(const std::string& name, const std::string& json) const;
    // An empty scene of that name.
    void EmptyScene(const std::string& name) const;
    // Writes a file below the root (never into the shipped folders, which are links).
    void File(const std::filesystem::path& relative, const std::string& text) const;

    engine::testkit::TestWorld::Options Options() const;
    const std::filesystem::path& Root() const { return root; }

private:
    std::filesystem::path root;
};

// Messages of `level` that start with `prefix`, with the prefix cut off, in log order.
std::vector<std::string> Lines(const engine::CaptureLogSink& logs, engine::LogLevel level,
                               std::string_view prefix);

// The framework's ("Lumoworks: ") and the advertising layers' ("Coinwell: ") log lines.
std::vector<std::string> LumoLines(const engine::CaptureLogSink& logs);
std::vector<std::string> QuLines(const engine::CaptureLogSink& logs);

} // namespace gametest
