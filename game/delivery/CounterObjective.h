// CounterObjective: a loading area. It completes its objective once `Objects` distinct carriable
// ("Pickable") objects are inside it at the same time; an object that leaves is no longer counted,
// so taking one box out and in again does not count it twice. With changeTag the object whose entry
// completes it is retagged "Temp" (no longer pickable or countable).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/core/Behaviour.h"

class CounterObjective final : public engine::Behaviour {
public:
    int32_t Objects = 0;
    bool changeTag = false;

    template <class V> void Reflect(V& v) {
        v.Field("Objects", Objects);
        v.Field("changeTag", changeTag);
    }

    // Distinct carriable objects inside the volume now.
    int32_t Count() const { return count; }

protected:
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    int32_t count = 0;
    // Objects inside, by address, with how many of their colliders overlap the volume.
    std::unordered_map<std::uintptr_t, int> inside;
    bool done = false;
};
