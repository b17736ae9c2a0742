// OrientedBox: a box in world space with its own axes, the shape every trigger test of ours works
// on. The overlap test is the separating-axis test for two boxes (15 axes), exact and cheap, so trigger
// pairs never need Bullet's contact generation.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include "engine/physics/Records.h"

namespace engine {

struct OrientedBox {
    glm::vec3 center{0.0f};
    glm::mat3 axes{1.0f}; // columns: the box's x, y and z axes in world space (unit length)
    glm::vec3 halfExtents{0.0f};

    static OrientedBox FromPose(const glm::vec3& center, const glm::quat& rotation,
                                const glm::vec3& halfExtents) {
        return OrientedBox{center, glm::mat3_cast(rotation), halfExtents};
    }

    // The smallest axis-aligned box around this one.
    Bounds ToBounds() const;
    // True when the boxes share at least one point (touching faces count).
    bool Overlaps(const OrientedBox& other) const;
};

} // namespace engine
