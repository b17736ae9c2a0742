// Scenes: named sets of root objects. A Scene value is a handle that stays safe to hold after its
// scene is unloaded (it then reads as invalid).
#pragma once

#include <string>
#include <vector>

namespace engine {

class GameObject;

enum class SceneKind { Loaded, Persistent, Staging, Hidden };

// The world's record of one scene; owned by the World.
struct SceneData {
    int handle = 0;
    std::string name;
    std::string path;
    SceneKind kind = SceneKind::Loaded;
    std::vector<GameObject*> roots;
};

class Scene {
public:
    Scene() = default;
    explicit Scene(int h) : handle(h) {}

    bool IsValid() const;
    bool isLoaded() const;
    std::string name() const;
    std::string path() const;
    std::vector<GameObject*> GetRootGameObjects() const;
    int rootCount() const;
    int Handle() const { return handle; }

    bool operator==(const Scene& other) const { return handle == other.handle; }

private:
    int handle = 0;
};

} // namespace engine
