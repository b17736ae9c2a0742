/*
 * Gives every listed object the pickable tag, which RayCast requires before it will carry
 * anything. An empty entry is logged with its index and skipped, so the rest still change.
 */
#include "game/delivery/RevertTags.h"

#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "game/delivery/DeliveryTags.h"

ENGINE_REGISTER_COMPONENT(RevertTags)

void RevertTags::ChangeTags() {
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (engine::GameObject* go = objects[i].Get()) {
            go->tag = delivery::kPickableTag;
        } else {
            engine::Debug::Log("Object empty at index " + std::to_string(i));
        }
    }
}
