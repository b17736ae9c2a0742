/*
 * Creates user-interface objects through the world: it picks the active scene, else the first
 * loaded one, else the persistent one, and moves the new object under the parent only once it
 * exists.
 */
#include "engine/ui/UIFactory.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

GameObject* UIFactory::CreateObject(std::string name, Transform* parent) {
    World& world = World::Require();
    // The same choice of scene as GameObject::Create.
    SceneData* scene = world.ActiveScene();
    if (scene == nullptr) {
        scene = world.LoadedScenes().empty() ? world.PersistentScene() : world.LoadedScenes().front();
    }
    GameObject* object = world.CreateGameObject(std::move(name), scene, true);
    if (parent != nullptr) {
        world.Reparent(*object, &parent->gameObject());
    }
    return object;
}

} // namespace engine
