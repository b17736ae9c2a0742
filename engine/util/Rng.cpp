#include "engine/util/Rng.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {

uint64_t SplitMix64(uint64_t& x) {
    x += 0x9E3779B97F4A7C15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t RotateLeft(uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

} // namespace

Rng::Rng(int32_t seed) {
    uint64_t x = static_cast<uint32_t>(seed);
    const uint64_t a = SplitMix64(x);
    const uint64_t b = SplitMix64(x);
    state = {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32), static_cast<uint32_t>(b),
             static_cast<uint32_t>(b >> 32)};
}

uint32_t Rng::NextU32() {
    const uint32_t result = RotateLeft(state[1] * 5, 7) * 9;
    const uint32_t t = state[1] << 9;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = RotateLeft(state[3], 11);
    return result;
}

int32_t Rng::Range(int32_t minInclusive, int32_t maxExclusive) {
    if (maxExclusive <= minInclusive) {
        return minInclusive;
    }
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    uint64_t product = static_cast<uint64_t>(NextU32()) * span;
    if (static_cast<uint32_t>(product) < span) {
        // The low words below 2^32 mod span are the ones a plain multiply would over-use; redraw them.
        const uint32_t threshold = (0u - span) % span;
        while (static_cast<uint32_t>(product) < threshold) {
            product = static_cast<uint64_t>(NextU32()) * span;
        }
    }
    return static_cast<int32_t>(minInclusive + static_cast<int64_t>(product >> 32));
}

double Rng::UnitInterval() {
    // Dividing by 2^32 - 1 rather than 2^32 makes 1 reachable, as the game's Random.value is.
    return static_cast<double>(NextU32()) / 4294967295.0;
}

float Rng::Value() {
    return static_cast<float>(UnitInterval());
}

float Rng::Range(float minInclusive, float maxInclusive) {
    const double t = UnitInterval();
    if (t == 1.0) {
        return maxInclusive;
    }
    // In double so that wide ranges (-FLT_MAX..FLT_MAX) do not overflow; a double between two floats
    // rounds to a float between them, so the result never leaves the bounds.
    const double a = minInclusive;
    const double b = maxInclusive;
    return static_cast<float>(a + (b - a) * t);
}

void Rng::SetState(const RngState& newState) {
    if (std::all_of(newState.begin(), newState.end(), [](uint32_t word) { return word == 0; })) {
        throw std::invalid_argument("Rng::SetState: the all-zero state never leaves zero");
    }
    state = newState;
}

} // namespace engine
