// Component: a piece of behaviour or data attached to one GameObject. The object owns it.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;
struct ComponentType;

class Component : public Object {
public:
    GameObject& gameObject() const { return *owner; }
    Transform& transform() const;
    bool CompareTag(std::string_view tag) const;

    // The registered type (null for types that are only used from code).
    const ComponentType* Type() const { return type; }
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
    const ComponentType* type = nullptr;
};

} // namespace engine
