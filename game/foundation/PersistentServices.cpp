/*
 * Turns the service list of project.json into live objects in two separate calls: one reads the
 * whole list, the other builds a single entry of it. Reading ends in a list, empty on failure, so
 * a caller can loop over the result without a special case. Building asks the component registry
 * first, then the loaded scenes, then the prefab, and instantiates only when all three agree.
 */
#include "game/foundation/PersistentServices.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Instantiate.h"
#include "engine/data/Json.h"
#include "engine/data/Resources.h"
#include "engine/util/AtomicFile.h"

namespace {

// Maps the one key of the project file that matters here.
struct ProjectFileServices {
    std::vector<PersistentService> persistentServices;
    template <class V> void Reflect(V& v) { v.Field("persistentServices", persistentServices); }
};

// True when some component of `type` (awake or not) lives in the loaded scenes.
bool PresentInScenes(const engine::ComponentType& type) {
    for (engine::GameObject* go : engine::AllActiveObjects(true)) {
        for (const auto& component : go->Components()) {
            // A component about to be destroyed does not count, so a service on its way out cannot
            // block its replacement. Types are compared by descriptor address.
            if (!component->IsDestroyPending() && component->Kind() == &type) {
                return true;
            }
        }
    }
    return false;
}

// Looks at the root's own components only; a prefab that has the component on a child is refused.
bool Carries(const engine::GameObject& root, const engine::ComponentType& type) {
    return std::any_of(root.Components().begin(), root.Components().end(),
                       [&](const auto& component) { return component->Kind() == &type; });
}

} // namespace

std::vector<PersistentService> PersistentServices::Load() {
    const auto file = engine::World::Require().ContentRoot() / "project.json";
    // With an error code, exists() returns false on failure instead of throwing.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return {};
    }
    std::vector<PersistentService> services;
    try {
        const std::optional<std::string> text = engine::ReadFile(file);
        // Without text the list stays empty, and the check after the try block logs it.
        if (text) {
            services = engine::Json::FromJson<ProjectFileServices>(*text).persistentServices;
        }
    } catch (const std::exception& e) {
        engine::Debug::LogError("PersistentServices: " + file.string() + ": " + e.what());
        return {};
    }
    if (services.empty()) {
        engine::Debug::LogError("PersistentServices: " + file.string() +
                                " lists no \"persistentServices\"; no fade system, no scene changes");
    }
    return services;
}

bool PersistentServices::Create(const PersistentService& service) {
    // A null type is an ordinary outcome in a program without that layer, hence the plain log
    // entry and not an error.
    const engine::ComponentType* type = engine::ComponentRegistry::Get().Find(service.component);
    if (type == nullptr) {
        engine::Debug::Log("PersistentServices: \"" + service.name + "\" is not created: its component " +
                           service.component + " is not part of this program");
        return false;
    }
    if (service.onlyIfAbsent && PresentInScenes(*type)) {
        return false;
    }
    const engine::GameObject* prefab = engine::Resources::Load<engine::GameObject>(service.prefab);
    if (prefab == nullptr || !Carries(*prefab, *type)) {
        engine::Debug::LogError("PersistentServices: the prefab \"" + service.prefab + "\" of \"" +
                                service.name + "\" is missing or has no " + service.component +
                                " on its root");
        return false;
    }
    // Its components wake inside Instantiate and claim their places (or, duplicates, leave).
    engine::GameObject* created = engine::Instantiate(*prefab);
    // The name is set after the components woke, so code in their Awake still sees the object's
    // earlier name.
    if (created != nullptr) {
        created->name = service.name;
    }
    return created != nullptr;
}
