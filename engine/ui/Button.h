// Button: runs onClick when a pointer goes down and comes up over it while it is interactable.
// onClick holds the listeners configured in the scene file (kept by RemoveAllListeners) and the
// ones added by code.
#pragma once

#include "engine/data/PersistentEvent.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button final : public Selectable {
public:
    PersistentEvent<> onClick;

    template <class V> void Reflect(V& v) {
        ReflectSelectable<Button>(v);
        v.Field("onClick", onClick);
    }

protected:
    void OnPointerClick(const PointerEventData& event) override;
};

} // namespace engine
