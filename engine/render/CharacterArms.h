// CharacterArms: the arms of the box character (MeshKind::Character), posed for drawing. Each arm is
// two bones, shoulder to elbow and elbow to hand, hanging straight down in the animated pose; a
// humanoid animator's hand IK goal pulls the hand towards its position by the goal's position
// weight, and the elbow bends backwards and outwards to keep both bones their length.
//
// Everything is in the character's own frame (the mesh's frame) unless a name says world.
#pragma once

#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

struct ArmBones {
    glm::vec3 shoulder{0.0f};
    glm::vec3 elbow{0.0f};
    glm::vec3 hand{0.0f};
};

// The character's arm layout: side -1 is the left arm, +1 the right.
struct CharacterArmLayout {
    static constexpr float kShoulderX = 0.4f;
    static constexpr float kShoulderY = 1.45f;
    static constexpr float kUpperLength = 0.32f;
    static constexpr float kForeLength = 0.32f;
    static constexpr float kThickness = 0.16f;
    static glm::vec3 Shoulder(float side) { return {side * kShoulderX, kShoulderY, 0.0f}; }
    // Where the hand hangs in the animated pose.
    static glm::vec3 HangingHand(float side) {
        return {side * kShoulderX, kShoulderY - kUpperLength - kForeLength, 0.0f};
    }
};

// Reaches from `shoulder` towards `target` with bones of the given lengths: the hand lands on the
// target when it is within reach, else as near as the arm allows along the same direction. The
// elbow lies in the plane of the reach and `bendHint`, on the hint's side.
ArmBones SolveTwoBoneArm(const glm::vec3& shoulder, const glm::vec3& target, float upperLength,
                         float foreLength, const glm::vec3& bendHint);

// A hand IK goal as the animator holds it: world position and position weight (0..1).
struct HandGoal {
    glm::vec3 worldPosition{0.0f};
    float weight = 0.0f;
};

// Both arms of a character whose mesh-to-world matrix is `model`: index 0 the left arm, 1 the right.
std::array<ArmBones, 2> PoseCharacterArms(const glm::mat4& model, const HandGoal& left,
                                          const HandGoal& right);

// The mesh-frame matrix of a unit box stretched from `from` to `to`, `thickness` across.
glm::mat4 BoneBox(const glm::vec3& from, const glm::vec3& to, float thickness);

} // namespace engine
