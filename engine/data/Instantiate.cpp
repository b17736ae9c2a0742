// Instantiate: copies a hierarchy through the same reflection that scene files use, so that a copy
// carries exactly the configured fields. References into the copied hierarchy are redirected to
// the copies; references elsewhere (and assets) are kept.
#include "engine/data/Instantiate.h"

#include <optional>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"

namespace engine {

namespace {

// Turns object references into text ids while an original's fields are written, and back into
// objects while its copy's fields are read. Both directions must use the same context, since an id
// for a copied object is just an index into `clones`.
class CloneContext final : public JsonContext {
public:
    // Maps each original to its position in `clones`, so the two must be filled in step.
    std::unordered_map<const GameObject*, std::size_t> inside;
    std::vector<GameObject*> clones;

    std::string IdOf(const GameObject* object) override {
        if (object == nullptr) {
            return {};
        }
        // An object inside the hierarchy, say the fourth one, becomes "#3" and later resolves to
        // the fourth copy. One outside with handle index 12 and generation 5 becomes "@12:5" and
        // resolves to itself.
        if (auto it = inside.find(object); it != inside.end()) {
            return "#" + std::to_string(it->second);
        }
        return "@" + std::to_string(object->HandleIndex()) + ":" + std::to_string(object->HandleGeneration());
    }

    // Resolves at once instead of queueing, which works because Build creates every copy and
    // component before it reads any fields. An empty id, or a handle that yields no GameObject,
    // leaves `resolve` uncalled.
    void OnReference(std::string_view id, std::function<bool(GameObject*)> resolve) override {
        GameObject* target = nullptr;
        if (!id.empty() && id[0] == '#') {
            target = clones.at(std::stoul(std::string(id.substr(1))));
        } else if (!id.empty() && id[0] == '@') {
            const std::string text(id.substr(1));
            const auto colon = text.find(':');
            const auto index = static_cast<std::uint32_t>(std::stoul(text.substr(0, colon)));
            const auto generation = static_cast<std::uint32_t>(std::stoul(text.substr(colon + 1)));
            target = dynamic_cast<GameObject*>(detail::ResolveHandle(index, generation));
        }
        if (target != nullptr) {
            resolve(target);
        }
    }
};

// Builds the copy in a staging scene, configures it fully, then moves it into the live hierarchy.
// A given pose is in world space; without one the root keeps the original's local position and
// rotation.
GameObject* Build(const GameObject& original, Transform* parent,
                  const std::optional<std::pair<glm::vec3, glm::quat>>& pose) {
    World& world = World::Require();
    SceneData* staging = world.CreateScene("instantiate", SceneKind::Staging);

    std::vector<const GameObject*> sources{&original};
    // Walks breadth-first by index because the vector grows during the loop, which would
    // invalidate iterators. A root A with children B and C, and D under B, gives A, B, C, D.
    // Skipping a child that is pending destruction also skips everything below it.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        for (Transform* child : sources[i]->transform().Children()) {
            if (!child->gameObject().IsDestroyPending()) {
                sources.push_back(&child->gameObject());
            }
        }
    }
    CloneContext ctx;
    ctx.enumsAsNames = true;
    // Parents come before their children in `sources`, so each copy goes under its parent's copy as
    // soon as it exists: it is then the staging scene's last root, and taking it out is O(1) (all
    // copies as roots first made that O(n) per copy).
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const GameObject& src = *sources[i];
        ctx.inside[&src] = i;
        GameObject* copy = world.CreateGameObject(i == 0 ? src.name + "(Clone)" : src.name, staging,
                                                  src.rectTransform() != nullptr);
        copy->tag = src.tag;
        copy->layer = src.layer;
        copy->SetActive(src.activeSelf());
        ctx.clones.push_back(copy);
        if (i > 0) {
            // Every source after the first was reached through its parent, so the parent is
            // already in `inside` and its copy exists.
            const GameObject* srcParent = &src.transform().parent()->gameObject();
            world.Reparent(*copy, ctx.clones[ctx.inside.at(srcParent)]);
        }
    }
    // Fields are copied only after all components exist, so a reference to a component on a later
    // object in the hierarchy can already be resolved.
    std::vector<std::pair<const Component*, Component*>> pairs;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const GameObject& src = *sources[i];
        GameObject* copy = ctx.clones[i];
        Transform& t = copy->transform();
        t.localPosition = src.transform().localPosition;
        t.localRotation = src.transform().localRotation;
        t.localScale = src.transform().localScale;
        // The copy was created with a RectTransform exactly when the source has one, so `to` is
        // not null here.
        if (const RectTransform* rect = src.rectTransform()) {
            RectTransform* to = copy->rectTransform();
            to->anchorMin = rect->anchorMin;
            to->anchorMax = rect->anchorMax;
            to->anchoredPosition = rect->anchoredPosition;
            to->sizeDelta = rect->sizeDelta;
            to->pivot = rect->pivot;
        }
        for (const auto& component : src.Components()) {
            // CreateGameObject already made the copy's transform and its values were set above, so
            // adding it again here would duplicate it.
            if (component->IsDestroyPending() || dynamic_cast<const Transform*>(component.get()) != nullptr) {
                continue;
            }
            const ComponentType* type = ComponentTypeOf(*component);
            if (type == nullptr || !type->create) {
                Debug::LogWarning("Instantiate: a component of '" + src.name +
                                  "' has no registered type and is not copied");
                continue;
            }
            Component* added = AddComponentOfType(*copy, *type);
            // The cast needs no check because the new component was created from the same
            // registered type as the original. The flag is set while the copy is still staged,
            // before its activity is applied.
            if (auto* b = dynamic_cast<const Behaviour*>(component.get())) {
                static_cast<Behaviour*>(added)->SetEnabled(b->enabled());
            }
            pairs.emplace_back(component.get(), added);
        }
    }
    // Each original's fields go out to JSON and straight into its copy. A type that doesn't
    // reflect has neither function, so its copy keeps the values it was constructed with.
    for (auto [from, to] : pairs) {
        const ComponentType* type = ComponentTypeOf(*from);
        if (!type->writeFields || !type->readFields) {
            continue;
        }
        JsonValue fields;
        // writeFields takes a non-const component because reading and writing share one Reflect
        // method, hence the const_cast.
        type->writeFields(const_cast<Component&>(*from), fields, ctx);
        type->readFields(*to, fields, ctx);
    }

    GameObject* root = ctx.clones.front();
    Transform& rootTransform = root->transform();
    // The pose is set before the copy goes live, so code that runs on activation sees the final
    // placement.
    if (pose) {
        if (parent != nullptr) {
            rootTransform.localPosition = parent->InverseTransformPoint(pose->first);
            // Local rotation is the parent's inverse times the world rotation: with both turned 90
            // degrees about Y, the local one is the identity. Normalizing removes rounding drift
            // from the product.
            rootTransform.localRotation = glm::normalize(glm::inverse(parent->rotation()) * pose->second);
        } else {
            rootTransform.localPosition = pose->first;
            rootTransform.localRotation = pose->second;
        }
    }
    // Into the live hierarchy: Awake/OnEnable run now, as the copy becomes active.
    if (parent != nullptr) {
        world.Reparent(*root, &parent->gameObject());
    } else {
        SceneData* destination =
            world.ActiveScene() != nullptr ? world.ActiveScene() : world.PersistentScene();
        // The root is the only staging root left, since every other copy was reparented, so the
        // list can be cleared whole. All copies change scene before activity is applied to the
        // root.
        staging->roots.clear();
        destination->roots.push_back(root);
        for (GameObject* o : ctx.clones) {
            world.MoveToScene(*o, destination);
        }
        if (root->activeInHierarchy()) {
            world.ApplyActivity(*root);
        }
    }
    staging->roots.clear();
    world.DiscardStagedScene(staging);
    return root;
}

} // namespace

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    return Build(original, parent, std::nullopt);
}

GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
    return Build(original, parent, std::make_pair(position, rotation));
}

} // namespace engine
