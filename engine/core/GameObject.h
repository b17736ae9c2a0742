// GameObject: a named, tagged node of a scene that owns its components. Created by the world
// (GameObject::Create, scene files, Instantiate); its memory is the world's.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace engine {

class GameObject final : public Object {
public:
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    // A new active object at the root of the active scene (or under `parent`).
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);

    Transform& transform() const { return *transformPtr; }
    RectTransform* rectTransform() const;
    bool activeSelf() const { return activeFlag; }
    bool activeInHierarchy() const;
    void SetActive(bool value);
    Scene scene() const;
    bool CompareTag(std::string_view value) const { return tag == value; }

    // Adds a component; on an object that is active in the hierarchy, Awake and OnEnable run now.
    template <class T> T* AddComponent() {
        static_assert(std::is_base_of_v<Component, T>,
                      "AddComponent<T>: T must derive from engine::Component");
        static_assert(!std::is_base_of_v<Transform, T>, "Every object already has its Transform");
        auto component = std::make_unique<T>();
        T* raw = component.get();
        Attach(std::move(component), KindOf(typeid(T)));
        return raw;
    }

    template <class T> T* GetComponent() const {
        for (const auto& c : components) {
            if (!c->IsDestroyPending()) {
                if (T* match = dynamic_cast<T*>(c.get())) {
                    return match;
                }
            }
        }
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components) {
            if (!c->IsDestroyPending()) {
                if (T* match = dynamic_cast<T*>(c.get())) {
                    found.push_back(match);
                }
            }
        }
        return found;
    }
    // Depth first in hierarchy order, this object first; inactive objects only when asked.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](const GameObject& go) {
            found = go.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        VisitSubtree(includeInactive, [&](const GameObject& go) {
            for (T* c : go.GetComponents<T>()) {
                found.push_back(c);
            }
            return true;
        });
        return found;
    }
    // This object, then its parents.
    template <class T> T* GetComponentInParent() const {
        for (const Transform* t = transformPtr; t != nullptr; t = t->parent()) {
            if (T* c = t->gameObject().GetComponent<T>()) {
                return c;
            }
        }
        return nullptr;
    }
    Component* GetComponentByName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }
    // For loaders: adds a component made elsewhere (from a registered kind); Awake and OnEnable run
    // as for AddComponent.
    Component* AddComponentInstance(std::unique_ptr<Component> component, const ComponentKind* kind);

    // First active match in the loaded scenes; "Parent/Child" paths are accepted.
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    // Visits this object and its descendants depth first; `visit` returns false to stop.
    template <class F> bool VisitSubtree(bool includeInactive, F&& visit) const {
        if (IsDestroyPending() || (!includeInactive && !activeInHierarchy())) {
            return true;
        }
        if (!visit(*this)) {
            return false;
        }
        for (Transform* child : transformPtr->Children()) {
            if (!child->gameObject().VisitSubtree(includeInactive, visit)) {
                return false;
            }
        }
        return true;
    }

private:
    friend class World;
    GameObject(std::string objectName, bool withRectTransform);
    void Attach(std::unique_ptr<Component> component, const ComponentKind* kind);
    static const ComponentKind* KindOf(const std::type_info& type);

    bool activeFlag = true;
    SceneData* sceneData = nullptr;
    Transform* transformPtr = nullptr;
    std::vector<std::unique_ptr<Component>> components;
    std::size_t worldIndex = 0;
};

template <class T> T* Component::GetComponent() const {
    return owner->GetComponent<T>();
}
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const {
    return owner->GetComponentInParent<T>();
}

// Every active object of the loaded scenes (the persistent one included) in hierarchy order.
std::vector<GameObject*> AllActiveObjects(bool includeInactive = false);

template <class T> T* FindObjectOfType(bool includeInactive = false) {
    for (GameObject* go : AllActiveObjects(includeInactive)) {
        if (T* c = go->GetComponent<T>()) {
            return c;
        }
    }
    return nullptr;
}

template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> found;
    for (GameObject* go : AllActiveObjects(includeInactive)) {
        for (T* c : go->GetComponents<T>()) {
            found.push_back(c);
        }
    }
    return found;
}

} // namespace engine
