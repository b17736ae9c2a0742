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

CanvasGroup::State CanvasGroup::Resolve(const GameObject& object) {
    // Applied from the top down, so that a group ignoring its parents resets what came before.
    std::vector<const GameObject*> chain;
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        chain.push_back(&t->gameObject());
    }
    State state;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        state = Apply(state, **it);
    }
    return state;
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::CanvasGroup, "CanvasGroup")
