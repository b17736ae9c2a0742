// AnimationClip: an asset ("<path>.anim.json" under content/Resources) of float curves over time
// and events that call methods by name. Clips are shared by every animator that plays them and
// belong to the world's resource cache.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationCurve.h"
#include "engine/animation/AnimationRecords.h"
#include "engine/data/Asset.h"

namespace engine {

class AnimationClip final : public Asset {
public:
    struct Curve {
        std::string path;
        std::string type;
        std::string property;
        AnimationCurve curve;
    };

    // Seconds; never below kMinimumLength, so that normalized time is always defined.
    float length() const { return clipLength; }
    bool isLooping() const { return looping; }
    const std::vector<Curve>& curves() const { return curveList; }
    // Sorted by time, each within [0, length].
    const std::vector<AnimationEvent>& events() const { return eventList; }

    // Checks a clip file's record; null with `error` set when it is unusable.
    static std::unique_ptr<AnimationClip> FromRecord(AnimationClipRecord record, std::string& error);
    static std::unique_ptr<AnimationClip> FromJsonText(std::string_view text, std::string& error);

    static constexpr float kMinimumLength = 1.0f / 1000.0f;

private:
    float clipLength = kMinimumLength;
    bool looping = false;
    std::vector<Curve> curveList;
    std::vector<AnimationEvent> eventList;
};

} // namespace engine
