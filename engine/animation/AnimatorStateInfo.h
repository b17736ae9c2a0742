// AnimatorStateInfo: what a layer of an animator is playing, as GetCurrentAnimatorStateInfo reports it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The hash animators use for state names (32-bit FNV-1a of the text's bytes).
std::int32_t AnimatorHash(std::string_view text);

struct AnimatorStateInfo {
    std::string name;     // the state's name; empty when the layer plays nothing
    std::string fullPath; // "<layer name>.<state name>"
    std::int32_t shortNameHash = 0;
    std::int32_t fullPathHash = 0;
    // Time in the state over the clip's length: the integer part counts the passes of a looping
    // clip, and a clip that does not loop goes on past 1 while the state stays.
    float normalizedTime = 0.0f;
    float length = 0.0f; // seconds of one pass at speed 1
    float speed = 1.0f;  // the state's speed
    bool loop = false;

    // True for the state's name or its "<layer>.<state>" path.
    bool IsName(std::string_view stateName) const {
        return !name.empty() && (stateName == name || stateName == fullPath);
    }
};

} // namespace engine
