#include "engine/core/Random.h"

#include <chrono>
#include <optional>

#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"
#include "engine/util/Rng.h"

namespace engine {

namespace {
// Seeded from the clock on first use, as a real engine seeds its global source at start-up.
WorldStatic<std::optional<Rng>> globalSource;

Rng& Source() {
    auto& source = globalSource.Get();
    if (!source) {
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        source.emplace(static_cast<std::int32_t>(ticks ^ (ticks >> 32)));
    }
    return *source;
}
} // namespace

void Random::InitState(std::int32_t seed) {
    globalSource.Get().emplace(seed);
}

std::int32_t Random::Range(std::int32_t minInclusive, std::int32_t maxExclusive) {
    return Source().Range(minInclusive, maxExclusive);
}

float Random::Range(float minInclusive, float maxInclusive) {
    return Source().Range(minInclusive, maxInclusive);
}

float Random::value() {
    return Source().Value();
}

} // namespace engine
