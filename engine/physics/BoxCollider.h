// BoxCollider: a box given by its centre and size in its object's local units. Registered as
// "BoxCollider" with the fields center, size, isTrigger, friction and restitution.
#pragma once

#include <glm/vec3.hpp>

#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider final : public Collider {
public:
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};

    template <class V> void Reflect(V& v) {
        v.Field("center", center);
        v.Field("size", size);
        v.Field("isTrigger", isTrigger);
        v.Field("friction", friction);
        v.Field("restitution", restitution);
    }

    glm::vec3 LocalCenter() const override { return center; }
    glm::vec3 LocalSize() const override { return size; }
};

} // namespace engine
