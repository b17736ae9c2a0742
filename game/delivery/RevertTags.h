// RevertTags: makes delivered objects carriable again. ChangeTags is bound by scene data (an
// objective's completion event, a button).
#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class RevertTags final : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> objects; // entries may be empty

    template <class V> void Reflect(V& v) {
        v.Field("objects", objects);
        v.Method("ChangeTags", &RevertTags::ChangeTags);
    }

    void ChangeTags();
};
