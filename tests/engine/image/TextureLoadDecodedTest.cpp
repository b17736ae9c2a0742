// Pixels decoded elsewhere (a worker thread) become a texture without a second decode or a copy.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/texture/Texture.h"

namespace {

using namespace engine;

// One valid image is accepted first, so each later refusal can be checked against known contents:
// the size, pixels and version must stay unchanged.
TEST(TextureLoadDecoded, TakesConsistentPixelsAndRefusesTheRest) {
    testkit::TestWorld world;
    Texture2D texture;
    DecodedImage good;
    good.width = 2;
    good.height = 1;
    good.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
    // Taken before the move. Moving a vector keeps its storage, so an equal address later proves
    // nothing was copied.
    const std::uint8_t* buffer = good.rgba.data();
    ASSERT_TRUE(texture.LoadDecoded(std::move(good)));
    EXPECT_EQ(texture.width(), 2);
    EXPECT_EQ(texture.height(), 1);
    EXPECT_EQ(texture.Pixels().data(), buffer); // moved, not copied
    EXPECT_EQ(texture.GetPixel(1, 0), glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(texture.Version(), 1u);

    struct Case {
        const char* name;
        int width;
        int height;
        std::size_t bytes;
    };
    // A 2x2 image needs 16 bytes, not 12, and 1x1 needs 4, not 8. The empty case has matching
    // sizes and the negative one has the bytes of a 1x4 image, so a byte count alone cannot
    // justify accepting either.
    for (const Case c : {Case{"empty", 0, 0, 0}, Case{"short", 2, 2, 12}, Case{"long", 1, 1, 8},
                         Case{"negative", -1, 4, 16}}) {
        DecodedImage bad;
        bad.width = c.width;
        bad.height = c.height;
        bad.rgba.assign(c.bytes, 7);
        EXPECT_FALSE(texture.LoadDecoded(std::move(bad))) << c.name;
        EXPECT_EQ(texture.width(), 2) << c.name; // left as it was
        EXPECT_EQ(texture.Pixels().size(), 8u) << c.name;
        EXPECT_EQ(texture.Version(), 1u) << c.name;
    }
}

} // namespace
