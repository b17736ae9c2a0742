/*
 * Stores one record per component type and finds it by name, for data files, or by type_info, for
 * live components. Registrations reach Add through the static Get, so the registry exists before
 * the first record is stored, whatever the start-up order. Both indexes point into records owned
 * by one vector, and FindMethod fills a record's method table on first use.
 */
#include "engine/data/ComponentRegistry.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

std::string_view ArgumentKindName(PersistentArgument::Kind kind) {
    switch (kind) {
    case PersistentArgument::Kind::None:
        return "none";
    case PersistentArgument::Kind::Bool:
        return "bool";
    case PersistentArgument::Kind::Int:
        return "int";
    case PersistentArgument::Kind::Float:
        return "float";
    case PersistentArgument::Kind::String:
        return "string";
    case PersistentArgument::Kind::Object:
        return "object";
    case PersistentArgument::Kind::Dynamic:
        return "dynamic";
    }
    return "none";
}

// Listing methods means running T's Reflect, which needs a live object, so it waits for the first
// call. A type without collectMethods has an empty table and gives null.
const MethodInfo* ComponentType::FindMethod(Component& instance, std::string_view methodName) const {
    if (!methodsCollected && collectMethods) {
        collectMethods(instance);
        methodsCollected = true;
    }
    auto it = methods.find(std::string(methodName));
    return it == methods.end() ? nullptr : &it->second;
}

namespace {
const ComponentKind* LookUpKind(const std::type_info& type) {
    return ComponentRegistry::Get().Find(type);
}
} // namespace

ComponentRegistry& ComponentRegistry::Get() {
    // Type metadata only: identical for every world. Its first use (a registration at start-up)
    // plugs it into core's loader hook.
    static ComponentRegistry registry = [] {
        World::SetComponentKindLookup(&LookUpKind);
        return ComponentRegistry();
    }();
    return registry;
}

ComponentType& ComponentRegistry::Add(ComponentType type) {
    // A name registered again overwrites its record in place, so pointers already handed out stay
    // valid.
    if (auto it = byName.find(type.name); it != byName.end()) {
        *it->second = std::move(type);
        byType[it->second->type] = it->second;
        return *it->second;
    }
    // Each record has its own allocation because RegisterComponent captures its address in
    // collectMethods; growing the vector must not move it.
    types.push_back(std::make_unique<ComponentType>(std::move(type)));
    ComponentType* stored = types.back().get();
    byName[stored->name] = stored;
    byType[stored->type] = stored;
    return *stored;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = byName.find(std::string(name));
    return it == byName.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::Find(const std::type_info& type) const {
    // type_info objects of one type are unique within our statically linked programs.
    auto it = byType.find(&type);
    return it == byType.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& t : types) {
        names.push_back(t->name);
    }
    return names;
}

const ComponentType* FindComponentType(const std::type_info& type) {
    return ComponentRegistry::Get().Find(type);
}

Component* AddComponentOfType(GameObject& object, const ComponentType& type) {
    // create must be set: it is empty for Transform types, and calling an empty std::function
    // throws.
    return object.AddComponentInstance(type.create(), &type);
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::Transform, "Transform")
ENGINE_REGISTER_COMPONENT_AS(engine::RectTransform, "RectTransform")
