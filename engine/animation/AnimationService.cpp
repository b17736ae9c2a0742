/*
 * Keeps the list of animators and drives them from the fixed step and the frame. Each animator
 * stores its index in the list, so leaving takes no search and only nulls the entry. Both passes
 * first compact the list, then walk a copy, so animators that join during a pass wait for the next
 * one.
 */
#include "engine/animation/AnimationService.h"

#include "engine/animation/Animator.h"
#include "engine/core/Time.h"

namespace engine {

AnimationService& AnimationService::Get() {
    return World::Require().Service<AnimationService>();
}

void AnimationService::Add(Animator& animator) {
    if (animator.serviceSlot >= 0) {
        return;
    }
    animator.serviceSlot = static_cast<int>(animators.size());
    animators.emplace_back(&animator);
}

void AnimationService::Remove(Animator& animator) {
    const int slot = animator.serviceSlot;
    if (slot < 0 || static_cast<std::size_t>(slot) >= animators.size() ||
        !(animators[static_cast<std::size_t>(slot)] == &animator)) {
        return;
    }
    // Erasing here would shift later entries and make their stored slots wrong; the hole stays
    // until Compact.
    animators[static_cast<std::size_t>(slot)] = nullptr;
    animator.serviceSlot = -1;
    ++holes;
}

void AnimationService::Compact() {
    if (holes == 0) {
        return;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < animators.size(); ++i) {
        // Entries survive only if their animator still names this slot. For A, hole, B the result
        // is A, B, with B's slot going from 2 to 1.
        if (Animator* a = animators[i].Get(); a != nullptr && a->serviceSlot == static_cast<int>(i)) {
            a->serviceSlot = static_cast<int>(out);
            animators[out++] = animators[i];
        }
    }
    animators.resize(out);
    holes = 0;
}

void AnimationService::TakeSnapshot() {
    Compact();
    snapshot.assign(animators.begin(), animators.end());
}

void AnimationService::FixedStep() {
    TakeSnapshot();
    const float step = Time::fixedDeltaTime();
    for (const Ref<Animator>& ref : snapshot) {
        Animator* a = ref.Get();
        if (a != nullptr && a->isActiveAndEnabled() && a->updateMode == AnimatorUpdateMode::AnimatePhysics) {
            a->Advance(step);
        }
    }
}

void AnimationService::Animate() {
    TakeSnapshot();
    for (const Ref<Animator>& ref : snapshot) {
        // Looked up again for each entry, since an earlier animator's events may have destroyed or
        // disabled this one.
        Animator* a = ref.Get();
        if (a == nullptr || !a->isActiveAndEnabled() || a->updateMode == AnimatorUpdateMode::AnimatePhysics) {
            continue;
        }
        a->Advance(a->updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime()
                                                                     : Time::deltaTime());
    }
    // The IK pass sees every animator's new pose, whatever order they advanced in.
    for (const Ref<Animator>& ref : snapshot) {
        if (Animator* a = ref.Get(); a != nullptr && a->isActiveAndEnabled()) {
            a->RunIKPass();
        }
    }
}

} // namespace engine
