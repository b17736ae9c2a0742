/*
 * Objects register themselves in the current world's handle table as they are constructed and give
 * the slot back as they are destroyed. Freed slots form a linked list that later objects draw from
 * first. The static destroy calls pass the request on to the World.
 */
#include "engine/core/Object.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {

namespace detail {

void HandleTable::Allocate(Object* object, std::uint32_t& index, std::uint32_t& generation) {
    // Zero marks an empty free list, which works because slot 0 is never handed out.
    if (freeHead != 0) {
        index = freeHead;
        freeHead = slots[index].nextFree;
    } else {
        index = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
    }
    slots[index].object = object;
    generation = slots[index].generation;
    ++live;
}

void HandleTable::Release(std::uint32_t index) {
    HandleSlot& slot = slots[index];
    slot.object = nullptr;
    // Say slot 5 is released at generation 1: its next object gets (5, 2), so an old Ref holding
    // (5, 1) no longer matches.
    ++slot.generation; // every Ref to the old object now reads null
    slot.nextFree = freeHead;
    freeHead = index;
    --live;
}

} // namespace detail

Object::Object() {
    World::Require().Handles().Allocate(this, handleIndex, handleGeneration);
}

Object::~Object() {
    // An object may outlive its world; then there is no table left to return the slot to.
    if (World* world = World::Current()) {
        world->Handles().Release(handleIndex);
    }
}

void Object::Destroy(Object* object) {
    if (object != nullptr) {
        World::Require().DestroyDeferred(*object);
    }
}

void Object::DestroyImmediate(Object* object) {
    if (object != nullptr) {
        World::Require().DestroyNow(*object);
    }
}

void Object::DontDestroyOnLoad(Object* object) {
    // A component stands for its game object here; any object that is neither is ignored.
    if (auto* component = dynamic_cast<Component*>(object)) {
        object = &component->gameObject();
    }
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        World::Require().MarkDontDestroyOnLoad(*go);
    }
}

} // namespace engine
