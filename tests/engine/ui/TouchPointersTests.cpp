// Fingers on a touch screen become separate pointers: each keeps its id while it touches, a lifted
// finger's id is free for the next one, and finger positions turn into pixels from the lower left.
#include <gtest/gtest.h>

#include "engine/ui/TouchPointers.h"

using engine::TouchPointers;

TEST(TouchPointers, EachFingerKeepsItsOwnIdWhileItTouches) {
    struct Step {
        char what; // 'D' down, 'M' a move (Find), 'U' up
        std::int64_t finger;
        int id;
    };
    // Platform finger ids are arbitrary 64-bit numbers.
    constexpr std::int64_t kA = 7000000001;
    constexpr std::int64_t kB = -3;
    constexpr std::int64_t kC = 42;
    const Step steps[] = {
        {'D', kA, 1},  {'D', kB, 2},  {'M', kA, 1},  {'M', kB, 2}, {'D', kA, 1}, // a repeated down keeps it
        {'U', kA, 1},  {'M', kA, -1},                                            // lifted: unknown
        {'D', kC, 1},                                                            // the lowest free id
        {'D', kA, 3},  {'U', kB, 2},  {'U', kB, -1},                             // an up twice
        {'U', 99, -1}, {'M', 99, -1},                                            // never down
        {'U', kC, 1},  {'U', kA, 3},
    };
    TouchPointers fingers;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(n++);
        const int id = s.what == 'D'   ? fingers.Down(s.finger)
                       : s.what == 'U' ? fingers.Up(s.finger)
                                       : fingers.Find(s.finger);
        EXPECT_EQ(id, s.id);
    }
    EXPECT_EQ(fingers.Count(), 0u);
}

TEST(TouchPointers, FingerPositionsBecomePixelsFromTheLowerLeft) {
    struct Case {
        float x, y;
        glm::vec2 pixels;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {0.0f, 1280.0f}}, // top left
        {1.0f, 1.0f, {720.0f, 0.0f}},  // bottom right
        {0.25f, 0.75f, {180.0f, 320.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TouchPointers::ToScreen(c.x, c.y, 720, 1280), c.pixels) << c.x << ", " << c.y;
    }
}
