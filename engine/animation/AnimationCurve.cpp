/*
 * Turns time-sorted key frames into a value at any time by linear interpolation. The constructor's
 * sort is what lets Evaluate find its two keys by binary search.
 */
#include "engine/animation/AnimationCurve.h"

#include <algorithm>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keyframes) : keyList(std::move(keyframes)) {
    std::stable_sort(keyList.begin(), keyList.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

float AnimationCurve::Evaluate(float time) const {
    if (keyList.empty()) {
        return 0.0f;
    }
    if (time <= keyList.front().time) {
        return keyList.front().value;
    }
    if (time >= keyList.back().time) {
        return keyList.back().value;
    }
    // The first key after `time`; the one before it exists because of the checks above.
    const auto next = std::upper_bound(keyList.begin(), keyList.end(), time,
                                       [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    const float span = b.time - a.time;
    if (span <= 0.0f) {
        return b.value;
    }
    // With keys 0 at 0 s and 1 at 0.4 s, time 0.1 gives f = 0.25 and the value 0.25.
    const float f = (time - a.time) / span;
    return a.value + (b.value - a.value) * f;
}

} // namespace engine
