#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace engine {

// The four 32-bit words of an Rng, s[0]..s[3] in the algorithm below. Saving and restoring them
// resumes the exact sequence.
using RngState = std::array<uint32_t, 4>;

// A seedable pseudo-random generator whose every output is fixed by the algorithm written here, so a
// shuffle seeded with the same number comes out the same on every standard library and platform (the
// std::uniform_*_distribution types make no such promise). Not thread-safe; one per user.
//
// All arithmetic is on unsigned integers, modulo 2^32 unless marked 64-bit.
//   Seeding: x = the seed's 32-bit two's-complement pattern, zero-extended to 64 bits (seed -1 gives
//     0x00000000FFFFFFFF). Two splitmix64 steps, each (64-bit)
//       x += 0x9E3779B97F4A7C15; z = x; z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
//       z = (z ^ (z >> 27)) * 0x94D049BB133111EB; output z ^ (z >> 31),
//     give a then b; s[0] = low32(a), s[1] = high32(a), s[2] = low32(b), s[3] = high32(b). splitmix64's
//     output is a bijection of x, so a and b are never both zero and the state is never all zero.
//   NextU32 (xoshiro128** 1.1 by Blackman and Vigna):
//       result = rotl(s[1] * 5, 7) * 9; t = s[1] << 9;
//       s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3]; s[2] ^= t; s[3] = rotl(s[3], 11).
//   Range(int min, int max): span = max - min (as 32-bit unsigned, 1..2^32-1); Lemire's method:
//       m = (64-bit) NextU32() * span; if low32(m) < span, then threshold = (2^32 - span) % span and
//       while low32(m) < threshold draw m again; result = min + high32(m). Unbiased; usually one draw.
//   Value: NextU32() / (2^32 - 1) computed in double, then rounded to float. One draw.
//   Range(float a, float b): t as in Value (kept in double); t == 1 gives b exactly, otherwise
//       a + (b - a) * t in double, rounded to float. One draw.
//   Shuffle: Fisher-Yates from the back: for i = n-1 down to 1, j = Range(0, i + 1), swap items i and j.
class Rng {
public:
    explicit Rng(int32_t seed);

    uint32_t NextU32();

    // An integer in [minInclusive, maxExclusive); returns minInclusive without drawing when
    // maxExclusive <= minInclusive.
    int32_t Range(int32_t minInclusive, int32_t maxExclusive);

    // A float between the two bounds, both reachable, like a game engine's Random.Range(float, float).
    // Reversed bounds are allowed and give a value between them.
    float Range(float minInclusive, float maxInclusive);

    // A float in [0, 1], both ends included.
    float Value();

    template <typename T> void Shuffle(std::span<T> items) {
        for (size_t i = items.size(); i > 1; --i) {
            const auto j = static_cast<size_t>(Range(0, static_cast<int32_t>(i)));
            std::swap(items[i - 1], items[j]);
        }
    }

    RngState State() const { return state; }
    // Throws std::invalid_argument for the all-zero state, from which xoshiro only ever yields zeros.
    void SetState(const RngState& newState);

private:
    double UnitInterval();

    RngState state;
};

} // namespace engine
