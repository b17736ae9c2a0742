/*
 * Moves two hand targets in fixed steps and lets the animator's IK pass pin the hands to them.
 * DetectObject flips `Activate`; `ikActive` follows it on at once but goes off only when both
 * targets are back at rest, so the hands travel back instead of snapping.
 */
#include "game/delivery/IKControl.h"

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT(IKControl)

namespace {

void MoveTowards(engine::Transform* target, const engine::Transform* goal, float maxStep) {
    if (target == nullptr || goal == nullptr) {
        return;
    }
    const glm::vec3 from = target->position();
    const glm::vec3 d = goal->position() - from;
    const float length = glm::length(d);
    // Landing exactly on the goal prevents overshoot and lets AtRest become true; the zero test
    // avoids dividing by zero. With 1 unit to go and a step of 0.02, the target moves 0.02.
    target->SetPosition(length <= maxStep || length == 0.0f ? goal->position() : from + d / length * maxStep);
}

// The engine's vector equality: a difference below 1e-5 in length counts as equal.
bool AtRest(const engine::Transform* hand, const engine::Transform* rest) {
    // A missing hand or rest point counts as at rest, so it cannot keep IK switched on forever.
    if (hand == nullptr || rest == nullptr) {
        return true;
    }
    const glm::vec3 d = hand->position() - rest->position();
    // Compares squared lengths: 1e-10 is 1e-5 squared.
    return glm::dot(d, d) < 1e-10f;
}

} // namespace

void IKControl::Start() {
    animator = engine::Ref<engine::Animator>(GetComponent<engine::Animator>());
}

void IKControl::PickObject() {
    const float step = speed * engine::Time::fixedDeltaTime();
    MoveTowards(leftHandObj.Get(), destL.Get(), step);
    MoveTowards(rightHandObj.Get(), destR.Get(), step);
}

void IKControl::DropObject() {
    const float step = (speed + 0.5f) * engine::Time::fixedDeltaTime();
    MoveTowards(leftHandObj.Get(), RestL.Get(), step);
    MoveTowards(rightHandObj.Get(), RestR.Get(), step);
}

void IKControl::FixedUpdate() {
    if (Activate) {
        ikActive = true;
        PickObject();
        return;
    }
    // Moves first and tests after, so IK ends in the same step in which the second hand arrives.
    DropObject();
    if (AtRest(rightHandObj.Get(), RestR.Get()) && AtRest(leftHandObj.Get(), RestL.Get())) {
        ikActive = false;
    }
}

void IKControl::OnAnimatorIK(int /*layer*/) {
    engine::Animator* a = animator.Get();
    if (a == nullptr) {
        return;
    }
    using Goal = engine::AvatarIKGoal;
    if (!ikActive) {
        a->SetIKPositionWeight(Goal::RightHand, 0.0f);
        a->SetIKRotationWeight(Goal::RightHand, 0.0f);
        a->SetIKPositionWeight(Goal::LeftHand, 0.0f);
        a->SetIKRotationWeight(Goal::LeftHand, 0.0f);
        return;
    }
    const auto reach = [a](Goal goal, const engine::Transform* target) {
        // An unassigned target leaves that hand's goal and weights untouched.
        if (target == nullptr) {
            return;
        }
        a->SetIKPositionWeight(goal, 1.0f);
        a->SetIKRotationWeight(goal, 1.0f);
        a->SetIKPosition(goal, target->position());
        a->SetIKRotation(goal, target->rotation());
    };
    reach(Goal::RightHand, rightHandObj.Get());
    reach(Goal::LeftHand, leftHandObj.Get());
}
