/*
 * A Scene holds just a number, and every query looks up the world's record for it afresh. A handle
 * without a record therefore gives false, an empty string or an empty list instead of a dangling
 * pointer.
 */
#include "engine/core/Scene.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

namespace {
// Handle 0 is the default Scene and is answered without asking the world.
SceneData* Lookup(int handle) {
    World* world = World::Current();
    return world != nullptr && handle != 0 ? world->FindScene(handle) : nullptr;
}
} // namespace

bool Scene::IsValid() const {
    return Lookup(handle) != nullptr;
}

bool Scene::isLoaded() const {
    const SceneData* data = Lookup(handle);
    // Staging and hidden scenes are valid yet do not count as loaded.
    return data != nullptr && (data->kind == SceneKind::Loaded || data->kind == SceneKind::Persistent);
}

std::string Scene::name() const {
    const SceneData* data = Lookup(handle);
    return data != nullptr ? data->name : std::string();
}

std::string Scene::path() const {
    const SceneData* data = Lookup(handle);
    return data != nullptr ? data->path : std::string();
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> roots;
    if (const SceneData* data = Lookup(handle)) {
        for (GameObject* o : data->roots) {
            // Objects awaiting destruction are still in the record until teardown, so they are
            // filtered out here.
            if (!o->IsDestroyPending()) {
                roots.push_back(o);
            }
        }
    }
    return roots;
}

int Scene::rootCount() const {
    // Counts the filtered list, so it agrees with GetRootGameObjects, at the cost of building that
    // list on each call.
    return static_cast<int>(GetRootGameObjects().size());
}

} // namespace engine
