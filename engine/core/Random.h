// Random: the game's global random source, per world (InitState makes a run repeatable).
// Range(int, int) excludes the maximum; Range(float, float) includes both ends.
#pragma once

#include <cstdint>

namespace engine {

class Random {
public:
    static void InitState(std::int32_t seed);
    static std::int32_t Range(std::int32_t minInclusive, std::int32_t maxExclusive);
    static float Range(float minInclusive, float maxInclusive);
    static float value(); // [0, 1], both included
};

} // namespace engine
