// ContentCheck: loads every scene of a content folder without playing it (each is built into a
// staging scene: no Awake, no Start) and reports the configured-data faults a level designer can
// make: no levels, no players, a level without objectives, an objective without an instruction,
// rewards without labels, a bad player index, and a tag, named object or widget path that a
// component looks up at run time but that is not in the scene. Each finding names the file and the
// object.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace contentcheck {

struct Finding {
    std::string file;   // "content/scenes/GamePlay.scene.json"
    std::string object; // the object's path in its scene
    std::string message;
};

struct Report {
    int scenes = 0;
    std::vector<Finding> findings;
};

// Needs a World whose content root is the folder's (the prefabs are read from there).
Report CheckScenes(const std::filesystem::path& contentRoot);

} // namespace contentcheck
