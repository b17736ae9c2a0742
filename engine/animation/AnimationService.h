// AnimationService: the world's animators, advanced once per frame after the coroutine pass
// (AnimatePhysics ones in each fixed step instead), then the IK pass of every humanoid.
// Animators join when they are enabled on an active object and leave when disabled.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/World.h"

namespace engine {

class Animator;

class AnimationService final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Animation;
    // The service of the world in force (created on first use).
    static AnimationService& Get();

    void Add(Animator& animator);
    void Remove(Animator& animator);
    std::size_t AnimatorCount() const { return animators.size() - holes; }

    void FixedStep() override;
    void Animate() override;

private:
    // Refs taken before any animator runs: events may create, destroy or disable animators.
    void TakeSnapshot();
    void Compact();

    std::vector<Ref<Animator>> animators; // null holes where animators left
    std::size_t holes = 0;
    std::vector<Ref<Animator>> snapshot;
};

} // namespace engine
