#include "engine/animation/AnimatedPropertyTable.h"

#include "engine/core/Transform.h"
#include "engine/data/ComponentRegistry.h"

namespace engine {

AnimatedPropertyTable& AnimatedPropertyTable::Get() {
    static AnimatedPropertyTable table; // type metadata only: identical for every world
    return table;
}

AnimatedPropertyTable::FindFloat AnimatedPropertyTable::Find(const Component& component) const {
    if (auto it = byType.find(std::type_index(typeid(component))); it != byType.end()) {
        return it->second;
    }
    const ComponentType* type = ComponentTypeOf(component);
    return type != nullptr ? type->findFloat : nullptr;
}

} // namespace engine

// The layout rectangle's fields (anchoredPosition.x, sizeDelta.y, ...) animate by pointer.
ENGINE_REGISTER_ANIMATED_PROPERTIES(engine::RectTransform)
