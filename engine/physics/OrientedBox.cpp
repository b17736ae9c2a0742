#include "engine/physics/OrientedBox.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace engine {

Bounds OrientedBox::ToBounds() const {
    glm::vec3 extents{0.0f};
    for (int axis = 0; axis < 3; ++axis) {
        extents += glm::abs(axes[axis]) * halfExtents[axis];
    }
    return Bounds{center, extents};
}

bool OrientedBox::Overlaps(const OrientedBox& other) const {
    const glm::vec3 d = other.center - center;
    const glm::vec3& a = halfExtents;
    const glm::vec3& b = other.halfExtents;

    // Quick answers first: spheres around the boxes apart, or one centre inside the other box.
    const float reach = glm::length(a) + glm::length(b);
    if (glm::dot(d, d) > reach * reach) {
        return false;
    }
    // The offset in this box's frame.
    const float t0 = glm::dot(d, axes[0]);
    const float t1 = glm::dot(d, axes[1]);
    const float t2 = glm::dot(d, axes[2]);
    if (std::fabs(t0) <= a.x && std::fabs(t1) <= a.y && std::fabs(t2) <= a.z) {
        return true;
    }

    // The separating-axis test: this box's three faces, the other's three faces and the nine
    // edge-edge cross products. The epsilon keeps near-parallel edges from producing a zero axis that
    // would claim a separation that is not there.
    constexpr float kEpsilon = 1e-6f;
    const glm::vec3& b0 = other.axes[0];
    const glm::vec3& b1 = other.axes[1];
    const glm::vec3& b2 = other.axes[2];
    const float r00 = glm::dot(axes[0], b0), r01 = glm::dot(axes[0], b1), r02 = glm::dot(axes[0], b2);
    const float r10 = glm::dot(axes[1], b0), r11 = glm::dot(axes[1], b1), r12 = glm::dot(axes[1], b2);
    const float r20 = glm::dot(axes[2], b0), r21 = glm::dot(axes[2], b1), r22 = glm::dot(axes[2], b2);
    const float q00 = std::fabs(r00) + kEpsilon, q01 = std::fabs(r01) + kEpsilon,
                q02 = std::fabs(r02) + kEpsilon;
    const float q10 = std::fabs(r10) + kEpsilon, q11 = std::fabs(r11) + kEpsilon,
                q12 = std::fabs(r12) + kEpsilon;
    const float q20 = std::fabs(r20) + kEpsilon, q21 = std::fabs(r21) + kEpsilon,
                q22 = std::fabs(r22) + kEpsilon;

    // This box's faces.
    if (std::fabs(t0) > a.x + b.x * q00 + b.y * q01 + b.z * q02 ||
        std::fabs(t1) > a.y + b.x * q10 + b.y * q11 + b.z * q12 ||
        std::fabs(t2) > a.z + b.x * q20 + b.y * q21 + b.z * q22) {
        return false;
    }
    // The other box's faces.
    if (std::fabs(t0 * r00 + t1 * r10 + t2 * r20) > a.x * q00 + a.y * q10 + a.z * q20 + b.x ||
        std::fabs(t0 * r01 + t1 * r11 + t2 * r21) > a.x * q01 + a.y * q11 + a.z * q21 + b.y ||
        std::fabs(t0 * r02 + t1 * r12 + t2 * r22) > a.x * q02 + a.y * q12 + a.z * q22 + b.z) {
        return false;
    }
    // Edge pairs: this box's axis i crossed with the other's axis j.
    if (std::fabs(t2 * r10 - t1 * r20) > a.y * q20 + a.z * q10 + b.y * q02 + b.z * q01 ||
        std::fabs(t2 * r11 - t1 * r21) > a.y * q21 + a.z * q11 + b.x * q02 + b.z * q00 ||
        std::fabs(t2 * r12 - t1 * r22) > a.y * q22 + a.z * q12 + b.x * q01 + b.y * q00 ||
        std::fabs(t0 * r20 - t2 * r00) > a.x * q20 + a.z * q00 + b.y * q12 + b.z * q11 ||
        std::fabs(t0 * r21 - t2 * r01) > a.x * q21 + a.z * q01 + b.x * q12 + b.z * q10 ||
        std::fabs(t0 * r22 - t2 * r02) > a.x * q22 + a.z * q02 + b.x * q11 + b.y * q10 ||
        std::fabs(t1 * r00 - t0 * r10) > a.x * q10 + a.y * q00 + b.y * q22 + b.z * q21 ||
        std::fabs(t1 * r01 - t0 * r11) > a.x * q11 + a.y * q01 + b.x * q22 + b.z * q20 ||
        std::fabs(t1 * r02 - t0 * r12) > a.x * q12 + a.y * q02 + b.x * q21 + b.y * q20) {
        return false;
    }
    return true;
}

} // namespace engine
