// Pose: a position and a rotation without scale, the frame Bullet simulates in; and the walk up a
// transform's parents that the physics layer uses to read world (or body-relative) poses in one pass.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Transform.h"

namespace engine {

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

    // `local` given in this frame, in the frame this pose is given in.
    Pose operator*(const Pose& local) const {
        return {position + rotation * local.position, rotation * local.rotation};
    }
    Pose Inverse() const {
        const glm::quat inverse = glm::conjugate(rotation);
        return {inverse * -position, inverse};
    }
    bool operator==(const Pose&) const = default;
};

// A transform's pose relative to an ancestor's scaled local frame, and the product of the local
// scales on the way (the same product Transform::lossyScale forms).
struct ChainPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

// Walks from `t` up to (not including) `stop`, or to the root when `stop` is null. The result is the
// same each time for the same transforms, which is what lets the physics layer notice a change by
// comparing with the value it kept.
inline ChainPose ReadChain(const Transform& t, const Transform* stop) {
    if (t.parent() == stop) {
        return {t.localPosition, t.localRotation, t.localScale}; // exactly what the walk below gives
    }
    // Depth of real hierarchies is small; deeper ones fall back to the recursion below.
    constexpr int kMaxDepth = 64;
    const Transform* chain[kMaxDepth];
    int depth = 0;
    const Transform* top = &t;
    for (; top != nullptr && top != stop && depth < kMaxDepth; top = top->parent()) {
        chain[depth++] = top;
    }
    ChainPose out;
    if (top != nullptr && top != stop) {
        out = ReadChain(*top, stop); // beyond kMaxDepth
    }
    for (int i = depth - 1; i >= 0; --i) {
        const Transform& link = *chain[i];
        out.position += out.rotation * (out.scale * link.localPosition);
        out.rotation = out.rotation * link.localRotation;
        out.scale *= link.localScale;
    }
    return out;
}

} // namespace engine
