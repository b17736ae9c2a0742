/*
 * Checks the engine's random number generator in two layers. The first compares its raw 32-bit
 * outputs and its state with separately written reference functions, some of which are pinned to
 * known words first, so a later mismatch points at Rng. The second tests what is built on those
 * outputs: integer and float ranges, unit values and shuffling. Seeds are fixed, so even the
 * statistical tests repeat the same draws on each run. Where one exact output is needed,
 * StateGiving computes a state for it and SetState installs that state.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "engine/util/Rng.h"

namespace {

using engine::Rng;
using engine::RngState;

// ---- The published algorithms, written out the way their authors give them ----------------------------

uint64_t ReferenceSplitMix64(uint64_t& x) {
    // The sum is stored back through the reference, so x is the running state and two calls in a
    // row give two successive words. Only the copy z is mixed; unsigned arithmetic wraps modulo
    // 2^64.
    uint64_t z = (x += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

uint32_t rotl(const uint32_t x, int k) {
    // k must lie between 1 and 31, because k = 0 would shift right by the full 32 bits, which is
    // undefined. The calls below pass 7 and 11.
    return (x << k) | (x >> (32 - k));
}

uint32_t ReferenceXoshiro128StarStar(uint32_t s[4]) {
    // The output and t are both taken from s[1] before the update, since s[1] is overwritten
    // further down.
    const uint32_t result = rotl(s[1] * 5, 7) * 9;
    const uint32_t t = s[1] << 9;
    // The order of these lines is part of the algorithm: s[1] takes in the s[2] that was just
    // changed, and s[0] the changed s[3].
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 11);
    return result;
}

void ReferenceSeed(int32_t seed, uint32_t s[4]) {
    // The step through uint32_t zero-extends the seed, so -1 starts at 0x00000000FFFFFFFF. A
    // direct conversion to 64 bits would extend the sign and start each negative seed somewhere
    // else.
    uint64_t x = static_cast<uint32_t>(seed);
    const uint64_t a = ReferenceSplitMix64(x);
    const uint64_t b = ReferenceSplitMix64(x);
    s[0] = static_cast<uint32_t>(a);
    s[1] = static_cast<uint32_t>(a >> 32);
    s[2] = static_cast<uint32_t>(b);
    s[3] = static_cast<uint32_t>(b >> 32);
}

// A state whose next NextU32() is `output`: the output depends on s[1] only, through
// rotl(s[1] * 5, 7) * 9, and 5 and 9 are invertible modulo 2^32 (0xCCCCCCCD and 0x38E38E39).
RngState StateGiving(uint32_t output) {
    // Undoes the output steps in reverse order: the multiplication by 9, the rotation left by 7,
    // then the multiplication by 5. For output 0xFFFFFFFF, rotated is 0xC71C71C7, times5 is
    // 0x8F8E38E3 and s[1] becomes 0x831C71C7.
    const uint32_t rotated = output * 0x38E38E39u;
    const uint32_t times5 = (rotated >> 7) | (rotated << 25);
    // The other three words do not affect the next output. They are nonzero because output 0 makes
    // s[1] zero, and SetState refuses a state of four zeros.
    return {0x12345678u, times5 * 0xCCCCCCCDu, 0x9ABCDEF0u, 0x0F1E2D3Cu};
}

TEST(RngReference, SplitMix64MatchesItsPublishedOutput) {
    // The first outputs of splitmix64 started from 0, as published with the algorithm.
    uint64_t x = 0;
    EXPECT_EQ(ReferenceSplitMix64(x), 0xE220A8397B1DCDAFull);
    // Uses the x left by the call above, so this also checks that the state advances between
    // words.
    EXPECT_EQ(ReferenceSplitMix64(x), 0x6E789E6AA1B965F4ull);
}

TEST(RngReference, SeedingSplitsTheSplitMixWords) {
    // Seed 0 starts splitmix64 at 0, so the state is the two published words, low half first.
    EXPECT_EQ(Rng(0).State(), (RngState{0x7B1DCDAFu, 0xE220A839u, 0xA1B965F4u, 0x6E789E6Au}));
}

TEST(RngReference, KnownFirstOutputs) {
    // Worked out independently of this code; the first value of each row also by hand from s[1]:
    // seed 0: s[1] = 0xE220A839, *5 = 0x6AA3491D, rotl 7 = 0x51A48EB5, *9 = 0xDEC9045D;
    // seed -1: s[1] = 0x73B13BA2, *5 = 0x42762A2A, rotl 7 = 0x3B151521, *9 = 0x13BDBE29.
    struct Case {
        int32_t seed;
        std::array<uint32_t, 8> outputs;
    };
    const Case cases[] = {
        {0, {0xDEC9045D, 0x9A089D75, 0xAB77D362, 0xC3E16405, 0x5C95A8DA, 0x60DEA056, 0xC25A5140, 0xA4290614}},
        {-1,
         {0x13BDBE29, 0x894D4F2D, 0xA2D85227, 0x68A9DBC8, 0x013843E3, 0x19FCB943, 0x06DF56E6, 0x981FC82E}},
    };
    for (const Case& c : cases) {
        Rng rng(c.seed);
        for (size_t i = 0; i < c.outputs.size(); ++i) {
            EXPECT_EQ(rng.NextU32(), c.outputs[i]) << "seed " << c.seed << ", output " << i;
        }
    }
}

TEST(RngReference, MatchesTheReferenceSteps) {
    for (const int32_t seed :
         {0, 1, -1, 42, 12345, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        uint32_t s[4];
        ReferenceSeed(seed, s);
        Rng rng(seed);
        for (int i = 0; i < 64; ++i) {
            // Stops at the first difference, since the outputs after it would mostly differ too
            // and bury the useful message.
            ASSERT_EQ(rng.NextU32(), ReferenceXoshiro128StarStar(s)) << "seed " << seed << ", output " << i;
        }
        // An output shows s[1] alone, so comparing the full states also finds a difference in the
        // other words that has not reached an output yet.
        EXPECT_EQ(rng.State(), (RngState{s[0], s[1], s[2], s[3]}));
    }
}

TEST(Rng, SameSeedSameSequenceOtherSeedOtherSequence) {
    auto firstOutputs = [](int32_t seed) {
        Rng rng(seed);
        std::array<uint32_t, 16> outputs{};
        for (uint32_t& value : outputs) {
            value = rng.NextU32();
        }
        return outputs;
    };
    EXPECT_EQ(firstOutputs(7), firstOutputs(7));
    const int32_t seeds[] = {0, 1, -1, 2, 7, std::numeric_limits<int32_t>::min()};
    for (const int32_t a : seeds) {
        for (const int32_t b : seeds) {
            if (a != b) {
                EXPECT_NE(firstOutputs(a), firstOutputs(b)) << "seeds " << a << " and " << b;
            }
        }
    }
}

TEST(Rng, StateResumesTheSequence) {
    Rng rng(99);
    // One draw moves the saved state away from the seeded one, so the test resumes from the middle
    // of a sequence.
    rng.NextU32();
    const RngState saved = rng.State();
    std::vector<uint32_t> first;
    for (int i = 0; i < 10; ++i) {
        first.push_back(rng.NextU32());
    }
    Rng other(5);
    other.SetState(saved);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(other.NextU32(), first[static_cast<size_t>(i)]);
    }
    // Both generators have drawn ten times from the saved state, so they are equal before this
    // call and rng can stand for what other held.
    EXPECT_THROW(other.SetState(RngState{0, 0, 0, 0}), std::invalid_argument);
    EXPECT_EQ(other.State(), rng.State()) << "a refused state leaves the generator as it was";
}

TEST(RngRange, IntegersStayInBoundsAndReachEveryValue) {
    struct Case {
        int32_t min;
        int32_t max;
    };
    // The upper bound is excluded, so {0, 1} can give only 0. The widest case has ten values; with
    // 2000 draws, missing one of them by chance is practically impossible.
    const Case cases[] = {{0, 1}, {0, 6}, {-3, 4}, {10, 13}, {-100, -90}};
    Rng rng(1);
    for (const Case& c : cases) {
        std::vector<int> hits(static_cast<size_t>(c.max - c.min), 0);
        for (int i = 0; i < 2000; ++i) {
            const int32_t value = rng.Range(c.min, c.max);
            ASSERT_GE(value, c.min);
            ASSERT_LT(value, c.max);
            // The asserts above leave the test on a value out of bounds, which keeps this index
            // inside hits.
            ++hits[static_cast<size_t>(value - c.min)];
        }
        EXPECT_EQ(std::count(hits.begin(), hits.end(), 0), 0) << "[" << c.min << ", " << c.max << ")";
    }
}

TEST(RngRange, FullIntegerRange) {
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t highest = std::numeric_limits<int32_t>::max();
    Rng rng(2);
    // With even odds the count over 10000 draws has a standard deviation of 50, so the limits 4500
    // and 5500 lie ten deviations from the middle.
    int negatives = 0;
    for (int i = 0; i < 10000; ++i) {
        const int32_t value = rng.Range(lowest, highest);
        ASSERT_LT(value, highest);
        negatives += value < 0 ? 1 : 0;
    }
    // Both halves come up about equally, so the span did not overflow into a small one.
    EXPECT_GT(negatives, 4500);
    EXPECT_LT(negatives, 5500);
}

TEST(RngRange, EmptyOrReversedIntegerRangeGivesMinWithoutDrawing) {
    Rng rng(3);
    // Comparing states proves that no number was drawn, which the returned values alone could not
    // show.
    const RngState before = rng.State();
    EXPECT_EQ(rng.Range(5, 5), 5);
    EXPECT_EQ(rng.Range(7, 3), 7);
    EXPECT_EQ(rng.State(), before);
}

TEST(RngRange, LargeSpanIsUnbiased) {
    // span = 3 * 2^30: taking NextU32() % span would make the lowest third twice as likely as the others.
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    // The span is 3221225472, too large for int32_t, so it is held in 64 bits. Added to min it
    // gives 1073741824, which fits again.
    constexpr int64_t span = int64_t{3} << 30;
    constexpr auto max = static_cast<int32_t>(min + span);
    Rng rng(4);
    constexpr int draws = 60000;
    std::array<int, 3> thirds{};
    for (int i = 0; i < draws; ++i) {
        // Widened before the subtraction, because the offset can reach 3 * 2^30 - 1 and would
        // overflow 32 bits. Dividing by 2^30 then gives 0, 1 or 2.
        const int64_t offset = static_cast<int64_t>(rng.Range(min, max)) - min;
        ++thirds[static_cast<size_t>(offset / (int64_t{1} << 30))];
    }
    for (const int count : thirds) {
        // Each third should get about 20000 draws, give or take 1200. The plain remainder would
        // give about 30000, 15000 and 15000.
        EXPECT_NEAR(count, draws / 3, draws / 50);
    }
}

// Chi-square over equal buckets; with 5 degrees of freedom 30 is exceeded by chance about once in 60000.
double ChiSquare(const std::vector<int>& counts, int draws) {
    // For 360000 draws over six buckets this is 60000; a bucket holding 60600 then adds 600 * 600
    // / 60000 = 6 to the sum.
    const double expected = static_cast<double>(draws) / static_cast<double>(counts.size());
    double sum = 0;
    for (const int count : counts) {
        sum += (count - expected) * (count - expected) / expected;
    }
    return sum;
}

TEST(RngRange, IntegerDrawsAreRoughlyUniform) {
    Rng rng(5);
    constexpr int draws = 6 * 60000;
    std::vector<int> counts(6, 0);
    for (int i = 0; i < draws; ++i) {
        ++counts[static_cast<size_t>(rng.Range(0, 6))];
    }
    EXPECT_LT(ChiSquare(counts, draws), 30.0);
}

TEST(RngRange, FloatDrawsAreRoughlyUniform) {
    Rng rng(6);
    constexpr int draws = 6 * 60000;
    std::vector<int> counts(6, 0);
    for (int i = 0; i < draws; ++i) {
        const float value = rng.Range(-3.0f, 3.0f);
        ASSERT_GE(value, -3.0f);
        ASSERT_LE(value, 3.0f);
        // Adding 3 maps the range to 0..6. The upper bound itself may be drawn, and a value just
        // below it can round up to 6, so min() folds those into the last bucket.
        ++counts[static_cast<size_t>(std::min(5, static_cast<int>(value + 3.0f)))];
    }
    EXPECT_LT(ChiSquare(counts, draws), 30.0);
}

TEST(RngValue, StaysInTheUnitInterval) {
    Rng rng(7);
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        const float value = rng.Value();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        sum += value;
    }
    // The mean of 20000 uniform draws has a standard deviation of about 0.002, so the tolerance is
    // roughly five deviations.
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
}

TEST(RngValue, BothEndsAreReachable) {
    // The lowest and highest NextU32() are each one chance in 2^32, so the test sets them up directly.
    struct Case {
        uint32_t output;
        float value;
        float range;
        // Expected from Range(5.0f, 2.0f): the lowest output gives the first argument, 5, and the
        // highest gives the second, 2.
        float reversedRange;
    };
    const Case cases[] = {
        {0u, 0.0f, 2.0f, 5.0f},
        {0xFFFFFFFFu, 1.0f, 5.0f, 2.0f},
    };
    for (const Case& c : cases) {
        Rng rng(0);
        rng.SetState(StateGiving(c.output));
        // Each call below consumes a number, so the prepared state is put back before the next
        // one.
        const RngState prepared = rng.State();
        EXPECT_EQ(rng.NextU32(), c.output) << "the prepared state gives the wanted output";
        rng.SetState(prepared);
        EXPECT_EQ(rng.Value(), c.value);
        rng.SetState(prepared);
        EXPECT_EQ(rng.Range(2.0f, 5.0f), c.range);
        rng.SetState(prepared);
        EXPECT_EQ(rng.Range(5.0f, 2.0f), c.reversedRange);
    }
}

TEST(RngRange, FloatBoundsHoldForAwkwardRanges) {
    struct Case {
        float a;
        float b;
    };
    // The pairs cover rounding near a bound, tiny values around zero, equal bounds, reversed
    // bounds, and a width that overflows a float to infinity. A NaN result would fail as well,
    // since comparisons with NaN are false.
    const Case cases[] = {{0.1f, 0.7f},
                          {-1e-30f, 1e-30f},
                          {1.0f, 1.0f},
                          {7.0f, -7.0f},
                          {-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}};
    Rng rng(8);
    for (const Case& c : cases) {
        const float lo = std::min(c.a, c.b);
        const float hi = std::max(c.a, c.b);
        for (int i = 0; i < 2000; ++i) {
            const float value = rng.Range(c.a, c.b);
            ASSERT_GE(value, lo) << c.a << ".." << c.b;
            ASSERT_LE(value, hi) << c.a << ".." << c.b;
        }
    }
}

TEST(RngShuffle, FollowsTheDocumentedDrawsAndKeepsTheItems) {
    std::vector<int> items(20);
    std::iota(items.begin(), items.end(), 0);
    Rng rng(9);
    rng.Shuffle(std::span(items));

    // The same permutation, applied by hand with the documented Fisher-Yates draws.
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    Rng draws(9);
    // Runs from index 19 down to 1, so it draws 19 times. The bound is i + 1 because Range
    // excludes its maximum, and an item must be able to stay where it is.
    for (size_t i = expected.size() - 1; i >= 1; --i) {
        std::swap(expected[i], expected[static_cast<size_t>(draws.Range(0, static_cast<int32_t>(i) + 1))]);
    }
    EXPECT_EQ(items, expected);
    // Equal states show that Shuffle made exactly these draws and no extra one.
    EXPECT_EQ(rng.State(), draws.State());

    std::vector<int> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> original(20);
    std::iota(original.begin(), original.end(), 0);
    // Sorting back to 0..19 proves that no item was lost or doubled; the next check rules out a
    // shuffle that does nothing.
    EXPECT_EQ(sorted, original);
    EXPECT_NE(items, original);
}

} // namespace
