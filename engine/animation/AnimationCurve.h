// AnimationCurve: a float over time through linear key frames. Before the first key it holds the
// first value, after the last key the last value.
#pragma once

#include <vector>

#include "engine/animation/AnimationRecords.h"

namespace engine {

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys are sorted by time (stable, so two keys at one time make a step).
    explicit AnimationCurve(std::vector<Keyframe> keyframes);

    float Evaluate(float time) const;
    const std::vector<Keyframe>& keys() const { return keyList; }
    // Time of the last key, 0 without keys.
    float Duration() const { return keyList.empty() ? 0.0f : keyList.back().time; }

private:
    std::vector<Keyframe> keyList;
};

} // namespace engine
