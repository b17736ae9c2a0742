// Component: a piece of behaviour or data attached to one GameObject. The object owns it.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;

// What core knows of a component type registered for data files: its name there. The data layer's
// registry (engine/data/ComponentRegistry.h) extends it with the reflection that files need.
struct ComponentKind {
    std::string name;
    const std::type_info* type = nullptr;

    bool IsA(std::string_view typeName) const { return name == typeName; }
};

class Component : public Object {
public:
    GameObject& gameObject() const { return *owner; }
    Transform& transform() const;
    bool CompareTag(std::string_view tag) const;

    // The registered kind (null for types that are only used from code).
    const ComponentKind* Kind() const { return type; }
    std::string_view TypeName() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class World;
    GameObject* owner = nullptr;
    const ComponentKind* type = nullptr;
};

} // namespace engine
