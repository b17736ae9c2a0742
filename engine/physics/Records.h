// Small records of the physics layer: world-space boxes and ray-cast hits.
#pragma once

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Ref.h"

namespace engine {

class Collider;
class Rigidbody;
class Transform;

// An axis-aligned box in world space.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f}; // half the size

    glm::vec3 size() const { return extents * 2.0f; }
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    // Faces included.
    bool Contains(const glm::vec3& point) const {
        const glm::vec3 d = glm::abs(point - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
    bool Intersects(const Bounds& other) const {
        const glm::vec3 d = glm::abs(other.center - center);
        const glm::vec3 reach = extents + other.extents;
        return d.x <= reach.x && d.y <= reach.y && d.z <= reach.z;
    }
    bool operator==(const Bounds&) const = default;
};

// The nearest collider a ray met. `collider` reads null once that collider is destroyed.
struct RaycastHit {
    Ref<Collider> collider;
    glm::vec3 point{0.0f};  // where the ray entered the collider
    glm::vec3 normal{0.0f}; // the surface normal there, pointing back towards the ray
    float distance = 0.0f;  // from the ray's origin to `point`

    // The body the collider belongs to, or null.
    Rigidbody* rigidbody() const;
    // The collider's transform, or null.
    Transform* transform() const;
};

} // namespace engine
