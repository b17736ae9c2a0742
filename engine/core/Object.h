// Object: the base of everything a Ref<T> can point at (game objects, components, assets).
//
// Every object takes a slot in the current World's handle table when it is constructed and frees it
// when it is destroyed; a Ref holds (slot, generation), so it reads null once the object is gone.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint32_t HandleIndex() const { return handleIndex; }
    std::uint32_t HandleGeneration() const { return handleGeneration; }

    // True from the moment Destroy() was called on this object (or an ancestor) until it is torn down
    // at the end of the frame. Lookups skip such objects and they get no further hooks.
    bool IsDestroyPending() const { return destroyPending; }

    // Destroys a game object (with its children) or a component at the end of the frame.
    static void Destroy(Object* object);
    // Destroys now, with OnDisable/OnDestroy. Never call it on an object whose hook is running.
    static void DestroyImmediate(Object* object);
    // Moves a root game object (or the object of a component) to the scene that survives scene loads.
    static void DontDestroyOnLoad(Object* object);

protected:
    friend class World;
    friend class GameObject;
    bool destroyPending = false;

private:
    std::uint32_t handleIndex = 0;
    std::uint32_t handleGeneration = 0;
};

namespace detail {

struct HandleSlot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
    std::uint32_t nextFree = 0;
};

// Slot 0 is never handed out, so a default Ref (index 0) is null.
class HandleTable {
public:
    HandleTable() { slots.resize(1); }
    void Allocate(Object* object, std::uint32_t& index, std::uint32_t& generation);
    void Release(std::uint32_t index);
    std::size_t Live() const { return live; }

    std::vector<HandleSlot> slots;

private:
    std::uint32_t freeHead = 0;
    std::size_t live = 0;
};

// The handle table of the world in force; null when no world exists.
extern HandleTable* currentHandles;

inline Object* ResolveHandle(std::uint32_t index, std::uint32_t generation) {
    HandleTable* table = currentHandles;
    if (table == nullptr || index >= table->slots.size()) {
        return nullptr;
    }
    const HandleSlot& slot = table->slots[index];
    return slot.generation == generation ? slot.object : nullptr;
}

} // namespace detail
} // namespace engine
