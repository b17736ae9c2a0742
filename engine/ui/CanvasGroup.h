// CanvasGroup: fades and locks a whole subtree of widgets at once. Its values combine with the
// groups above it (alpha multiplies, the flags must all be on) unless ignoreParentGroups is set,
// which starts afresh from this group. A disabled group has no effect.
//   alpha          multiplies the drawn alpha of every graphic below
//   interactable   off: the selectables below still catch the pointer but do nothing
//   blocksRaycasts off: the graphics below are invisible to the pointer, which reaches what lies under them
#pragma once

#include "engine/core/Behaviour.h"

namespace engine {

class GameObject;

class CanvasGroup final : public Behaviour {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    template <class V> void Reflect(V& v) {
        v.Field("alpha", alpha);
        v.Field("interactable", interactable);
        v.Field("blocksRaycasts", blocksRaycasts);
        v.Field("ignoreParentGroups", ignoreParentGroups);
    }

    // The combined effect of the groups on an object.
    struct State {
        float alpha = 1.0f;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    // `parent` combined with the groups on `object` itself.
    static State Apply(State parent, const GameObject& object);
    // The groups on `object` and all its parents.
    static State Resolve(const GameObject& object);
};

} // namespace engine
