#include "engine/ui/CanvasGroup.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"

namespace engine {

CanvasGroup::State CanvasGroup::Apply(State parent, const GameObject& object) {
    State state = parent;
    for (const auto& component : object.Components()) {
        auto* group = dynamic_cast<const CanvasGroup*>(component.get());
        if (group == nullptr || !group->enabled() || group->IsDestroyPending()) {
            continue;
        }
        const float groupAlpha = std::clamp(group->alpha, 0.0f, 1.0f);
        if (group->ignoreParentGroups) {
            state = State{groupAlpha, group->interactable, group->blocksRaycasts};
        } else {
            state.alpha *= groupAlpha;
            state.interactable = state.interactable && group->interactable;
            state.blocksRaycasts = state.blocksRaycasts && group->blocksRaycasts;
        }
    }
    return state;
}

namespace {

// Applied from the top down, so that a group ignoring its parents resets what came before. By
// recursion rather than a list of the chain: the draw list asks this for every selectable of every
// frame, and must not allocate.
CanvasGroup::State ResolveFrom(const Transform* transform) {
    if (transform == nullptr) {
        return CanvasGroup::State{};
    }
    return CanvasGroup::Apply(ResolveFrom(transform->parent()), transform->gameObject());
}

} // namespace

CanvasGroup::State CanvasGroup::Resolve(const GameObject& object) {
    return ResolveFrom(&object.transform());
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::CanvasGroup, "CanvasGroup")
