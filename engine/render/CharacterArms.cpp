#include "engine/render/CharacterArms.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace engine {

namespace {

constexpr float kTiny = 1e-5f;

// A unit vector at right angles to `axis`, preferring the part of `hint` that is.
glm::vec3 Perpendicular(const glm::vec3& axis, const glm::vec3& hint) {
    glm::vec3 p = hint - axis * glm::dot(hint, axis);
    if (glm::length(p) < kTiny) {
        const glm::vec3 other =
            std::abs(axis.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
        p = glm::cross(axis, other);
    }
    return glm::normalize(p);
}

} // namespace

ArmBones SolveTwoBoneArm(const glm::vec3& shoulder, const glm::vec3& target, float upperLength,
                         float foreLength, const glm::vec3& bendHint) {
    ArmBones bones;
    bones.shoulder = shoulder;
    const glm::vec3 reach = target - shoulder;
    const float length = glm::length(reach);
    const glm::vec3 direction = length > kTiny ? reach / length : glm::vec3(0.0f, -1.0f, 0.0f);
    // Within what two bones can span: not further than both, not nearer than their difference.
    const float longest = upperLength + foreLength;
    const float shortest = std::abs(upperLength - foreLength);
    const float distance = std::clamp(length, shortest + kTiny, longest);
    bones.hand = shoulder + direction * distance;
    // The elbow: along the reach by the law of cosines, then out to the side of the hint.
    const float along =
        (upperLength * upperLength - foreLength * foreLength + distance * distance) / (2.0f * distance);
    const float out = std::sqrt(std::max(upperLength * upperLength - along * along, 0.0f));
    bones.elbow = shoulder + direction * along + Perpendicular(direction, bendHint) * out;
    return bones;
}

std::array<ArmBones, 2> PoseCharacterArms(const glm::mat4& model, const HandGoal& left,
                                          const HandGoal& right) {
    const glm::mat4 toMesh = glm::inverse(model);
    std::array<ArmBones, 2> arms;
    const HandGoal* goals[2] = {&left, &right};
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        const HandGoal& goal = *goals[i];
        const glm::vec3 hanging = CharacterArmLayout::HangingHand(side);
        const glm::vec3 goalHere = glm::vec3(toMesh * glm::vec4(goal.worldPosition, 1.0f));
        const float weight = std::clamp(goal.weight, 0.0f, 1.0f);
        const glm::vec3 target = hanging + (goalHere - hanging) * weight;
        // Elbows go back and a little out, the way arms bend to carry in front.
        const glm::vec3 hint{side * 0.5f, -0.3f, -1.0f};
        arms[static_cast<std::size_t>(i)] =
            SolveTwoBoneArm(CharacterArmLayout::Shoulder(side), target, CharacterArmLayout::kUpperLength,
                            CharacterArmLayout::kForeLength, hint);
    }
    return arms;
}

glm::mat4 BoneBox(const glm::vec3& from, const glm::vec3& to, float thickness) {
    const glm::vec3 span = to - from;
    const float length = glm::length(span);
    const glm::vec3 y = length > kTiny ? span / length : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 x = Perpendicular(y, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 z = glm::cross(x, y);
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(x * thickness, 0.0f);
    m[1] = glm::vec4(y * std::max(length, kTiny), 0.0f);
    m[2] = glm::vec4(z * thickness, 0.0f);
    m[3] = glm::vec4((from + to) * 0.5f, 1.0f);
    return m;
}

} // namespace engine
