/*
 * Builds game objects, tracks whether they are active, and searches the scenes for them. Creation
 * goes through the current world, which also runs the state changes when activity flips or a
 * behaviour is attached. Activity is computed on demand from the flags up the parent chain and the
 * kind of scene, not cached. The searches walk the loaded scenes from their roots and take the
 * persistent scene last.
 */
#include "engine/core/GameObject.h"

#include "engine/core/World.h"

namespace engine {

// Sets up the transform by hand, as the first component, because activeInHierarchy and the tree
// walks start from transformPtr.
GameObject::GameObject(std::string objectName, bool withRectTransform) : name(std::move(objectName)) {
    std::unique_ptr<Transform> t;
    if (withRectTransform) {
        t = std::make_unique<RectTransform>();
    } else {
        t = std::make_unique<Transform>();
    }
    t->owner = this;
    t->type = KindOf(withRectTransform ? typeid(RectTransform) : typeid(Transform));
    transformPtr = t.get();
    components.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Components go in reverse order of addition, the Transform last.
    while (!components.empty()) {
        // Popping from the back keeps the transform available while the others are destroyed; the
        // vector's own destructor would not guarantee that order.
        components.pop_back();
    }
}

GameObject* GameObject::Create(std::string objectName, Transform* parent) {
    World& world = World::Require();
    // The parent's scene wins, then the active scene, then the first loaded one; with nothing
    // loaded, the object goes to the persistent scene.
    SceneData* scene = parent != nullptr ? parent->gameObject().sceneData : world.ActiveScene();
    if (scene == nullptr) {
        scene = world.LoadedScenes().empty() ? world.PersistentScene() : world.LoadedScenes().front();
    }
    GameObject* object = world.CreateGameObject(std::move(objectName), scene);
    if (parent != nullptr) {
        world.Reparent(*object, &parent->gameObject());
    }
    return object;
}

std::string_view Component::TypeName() const {
    // Without a kind, the name comes from typeid and its spelling depends on the compiler.
    return type != nullptr ? std::string_view(type->name) : std::string_view(typeid(*this).name());
}

bool Component::CompareTag(std::string_view value) const {
    return owner->CompareTag(value);
}

RectTransform* GameObject::rectTransform() const {
    return dynamic_cast<RectTransform*>(transformPtr);
}

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = transformPtr; t != nullptr; t = t->parent()) {
        if (!t->gameObject().activeFlag) {
            return false;
        }
    }
    // Flags alone are not enough: an object without a scene, or in a scene of another kind, counts
    // as inactive.
    return sceneData != nullptr &&
           (sceneData->kind == SceneKind::Loaded || sceneData->kind == SceneKind::Persistent);
}

void GameObject::SetActive(bool value) {
    if (activeFlag == value) {
        return;
    }
    // Must be read before the flag changes. Under an inactive parent, SetActive(true) gives false
    // before and after, so only the flag is stored and the world is not called.
    const bool wasActive = activeInHierarchy();
    activeFlag = value;
    if (wasActive != activeInHierarchy() && !IsDestroyPending()) {
        World::Require().ApplyActivity(*this);
    }
}

Scene GameObject::scene() const {
    return Scene(sceneData != nullptr ? sceneData->handle : 0);
}

const ComponentKind* GameObject::KindOf(const std::type_info& type) {
    return World::KindOf(type);
}

void GameObject::Attach(std::unique_ptr<Component> component, const ComponentKind* kind) {
    component->owner = this;
    component->type = kind;
    Component* raw = component.get();
    components.push_back(std::move(component));
    // Runs last because the behaviour's callbacks may use its owner or look up components, itself
    // included. On an inactive object, or one about to be destroyed, the component is only stored.
    if (auto* b = dynamic_cast<Behaviour*>(raw); b != nullptr && activeInHierarchy() && !IsDestroyPending()) {
        World::Require().ApplyBehaviourState(*b, true);
    }
}

Component* GameObject::AddComponentInstance(std::unique_ptr<Component> component, const ComponentKind* kind) {
    Component* raw = component.get();
    Attach(std::move(component), kind);
    return raw;
}

Component* GameObject::GetComponentByName(std::string_view typeName) const {
    for (const auto& c : components) {
        // Skips components that are pending destruction or have no kind.
        if (!c->IsDestroyPending() && c->type != nullptr && c->type->IsA(typeName)) {
            return c.get();
        }
    }
    return nullptr;
}

// Returns a separate list, so callers can change the hierarchy while going through it. Without
// includeInactive, an inactive object hides its whole subtree.
std::vector<GameObject*> AllActiveObjects(bool includeInactive) {
    std::vector<GameObject*> found;
    World& world = World::Require();
    auto scenes = world.LoadedScenes();
    scenes.push_back(world.PersistentScene());
    for (SceneData* scene : scenes) {
        for (GameObject* root : scene->roots) {
            root->VisitSubtree(includeInactive, [&](const GameObject& go) {
                found.push_back(const_cast<GameObject*>(&go));
                return true;
            });
        }
    }
    return found;
}

namespace {
// Returns the first active object that `match` accepts. The visitor returns false on a match,
// which ends the walk of that root; the check on `found` then ends both outer loops.
template <class F> GameObject* FirstActive(F&& match) {
    World& world = World::Require();
    auto scenes = world.LoadedScenes();
    scenes.push_back(world.PersistentScene());
    GameObject* found = nullptr;
    for (SceneData* scene : scenes) {
        for (GameObject* root : scene->roots) {
            root->VisitSubtree(false, [&](const GameObject& go) {
                if (match(go)) {
                    found = const_cast<GameObject*>(&go);
                    return false;
                }
                return true;
            });
            if (found != nullptr) {
                return found;
            }
        }
    }
    return nullptr;
}
} // namespace

GameObject* GameObject::Find(std::string_view nameOrPath) {
    const auto slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        return FirstActive([&](const GameObject& go) { return go.name == nameOrPath; });
    }
    // "A/B/C": A may be any object (a leading "/" asks for a root), then a path of children.
    const bool rootOnly = slash == 0;
    const std::string_view rest = rootOnly ? nameOrPath.substr(1) : nameOrPath;
    const auto first = rest.find('/');
    const std::string_view head = rest.substr(0, first);
    // For "/A/B/C", rootOnly is true, rest is "A/B/C", head is "A" and tail is "B/C". For "A/" the
    // tail is empty and A itself is the result.
    const std::string_view tail =
        first == std::string_view::npos ? std::string_view() : rest.substr(first + 1);
    GameObject* result = nullptr;
    // FirstActive would return the object matching the head, so its result is ignored and the end
    // of the path is captured instead.
    FirstActive([&](const GameObject& go) {
        if (go.name != head || (rootOnly && go.transform().parent() != nullptr)) {
            return false;
        }
        Transform* t = tail.empty() ? &go.transform() : go.transform().Find(tail);
        // The walk only vouches for the head being active, so the end of the path is checked here.
        // If it is missing or inactive, the search goes on to the next object named like the head.
        if (t != nullptr && t->gameObject().activeInHierarchy()) {
            result = &t->gameObject();
            return true;
        }
        return false;
    });
    return result;
}

GameObject* GameObject::FindWithTag(std::string_view value) {
    return FirstActive([&](const GameObject& go) { return go.tag == value; });
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view value) {
    std::vector<GameObject*> found;
    for (GameObject* go : AllActiveObjects()) {
        if (go->tag == value) {
            found.push_back(go);
        }
    }
    return found;
}

} // namespace engine
