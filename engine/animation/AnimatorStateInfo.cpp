/*
 * Folds text into a signed 32-bit hash.
 */
#include "engine/animation/AnimatorStateInfo.h"

namespace engine {

std::int32_t AnimatorHash(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (char c : text) {
        // The cast stops bytes above 127 from sign-extending into the upper bits.
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return static_cast<std::int32_t>(hash);
}

} // namespace engine
