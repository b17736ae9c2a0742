// Scene and prefab files: JSON under content/ that describe objects, their hierarchy, transforms,
// components and configured fields.
//
//   { "objects": [
//       { "id": "canvas", "name": "Canvas", "tag": "Untagged", "layer": 5, "active": true,
//         "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0] },
//         "components": [ { "type": "Canvas", "fields": { ... } } ] },
//       { "id": "logo", "name": "BrandLogo", "parent": "canvas",
//         "transform": { "position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1] },
//         "components": [ { "type": "RawImage", "enabled": true, "fields": { "texture": {"asset": "..."} } }
//         ] },
//       { "id": "fader", "prefab": "Quorvane/FadeSystem/Fader (Landscape)", "parent": "canvas",
//         "name": "Fader", "overrides": [ { "target": "overlay", "active": false,
//                                           "components": [ { "type": "Image", "fields": { ... } } ] } ] } ]
//                                           }
//
// Rotation is Euler degrees (3 numbers) or a quaternion x, y, z, w (4 numbers). Ids are local to
// their file; objects of a prefab instance are "<instance id>/<prefab id>", and the instance id
// itself names the prefab's root. Loading is all or nothing: any fault throws SceneFileError
// naming the file and the object, and the objects built so far are discarded by the caller.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/data/Json.h"

namespace engine {

class GameObject;

class SceneFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SceneBuild {
    std::vector<GameObject*> fileOrder; // every object built, in file order
    std::vector<GameObject*> roots;     // the built objects without a parent in the file
};

// Builds a file's objects into `target` (a staging or hidden scene, so that no hook runs).
SceneBuild BuildSceneFile(const std::filesystem::path& file, SceneData& target);
SceneBuild BuildSceneJson(const JsonValue& document, const std::string& fileLabel, SceneData& target);

// content/scenes/<name>.scene.json and content/Resources/<path>.prefab.json
std::filesystem::path ScenePath(std::string_view sceneName);
std::filesystem::path PrefabPath(std::string_view resourcePath);

} // namespace engine
