// Decoding only what is drawn: the target texture's pixels follow the clock while something shows
// it, and nothing is decoded while nothing does.
#include <glm/common.hpp>
#include <gtest/gtest.h>

#include "tests/engine/video/VideoTestSupport.h"

using namespace engine;
using videotest::VideoTest;

namespace {

const glm::vec3 kRed{255, 0, 0};
const glm::vec3 kBlue{0, 0, 255};

// Colours survive the trip through YUV and a lossy codec only roughly.
::testing::AssertionResult Near(const glm::vec3& got, const glm::vec3& want) {
    const glm::vec3 d = glm::abs(got - want);
    if (d.x <= 40 && d.y <= 40 && d.z <= 40) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << got.x << ", " << got.y << ", " << got.z << ") is not near (" << want.x << ", "
           << want.y << ", " << want.z << ")";
}

} // namespace

TEST_F(VideoTest, DrawnTextureShowsThePictureOfTheCurrentTimeThroughLoops) {
    const auto file = Clip("redblue.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("redblue.mp4");
    }
    RenderTexture& shown = DrawnTexture();
    player->url = file.string();
    player->isLooping = true;
    player->Play();

    struct Sample {
        int pass;  // ends reached before it
        double at; // video seconds
        glm::vec3 colour;
    };
    const Sample samples[] = {
        {0, 0.3, kRed}, {0, 1.3, kBlue}, {1, 0.2, kRed}, {1, 1.8, kBlue}, {2, 0.6, kRed},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE("pass " + std::to_string(s.pass) + " at " + std::to_string(s.at));
        ASSERT_TRUE(t.RunUntil([&] { return journal.ended == s.pass && player->time() >= s.at; }));
        t.Step(); // the picture for this time is decoded in the next frame
        ASSERT_EQ(shown.width(), 64);
        ASSERT_EQ(shown.height(), 48);
        ASSERT_EQ(shown.Pixels().size(), 64u * 48u * 4u);
        EXPECT_TRUE(Near(Pixel(shown, 32, 24), s.colour));
        EXPECT_TRUE(Near(Pixel(shown, 1, 1), s.colour));
        EXPECT_EQ(shown.Pixels()[3], 255) << "opaque";
    }
    EXPECT_GT(player->UploadedFrameCount(), 0);
}

TEST_F(VideoTest, NothingIsDecodedWhileNothingDrawsTheTexture) {
    const auto file = Clip("redblue.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("redblue.mp4");
    }
    RenderTexture& shown = DrawnTexture();
    drawer->SetEnabled(false);
    const std::uint64_t versionBefore = shown.Version();
    player->url = file.string();
    player->Play();
    t.RunFor(0.5);
    EXPECT_GT(player->time(), 0.4) << "waiting for the first frame does not hold an undrawn video";
    EXPECT_EQ(player->DecodedFrameCount(), 0);
    EXPECT_EQ(player->UploadedFrameCount(), 0);
    EXPECT_EQ(shown.Version(), versionBefore);

    drawer->SetEnabled(true);
    t.RunFor(0.9);
    EXPECT_TRUE(Near(Pixel(shown, 32, 24), kBlue)) << "at " << player->time();
    EXPECT_GT(player->DecodedFrameCount(), 0);
    // The frames up to the clock and the one after it, no more.
    EXPECT_LE(player->DecodedFrameCount(), static_cast<std::int64_t>(player->time() * 10) + 2);

    drawer->SetEnabled(false);
    t.Step(); // the request of the last drawn frame is served in the frame after it
    const std::int64_t decodedWhileShown = player->DecodedFrameCount();
    t.RunFor(2.0);
    EXPECT_EQ(journal.ended, 1);
    EXPECT_EQ(player->DecodedFrameCount(), decodedWhileShown) << "hidden again: no more decoding";
}

// Waiting for the first frame: the clock starts once a picture is in the texture.
TEST_F(VideoTest, ClockWaitsForTheFirstDrawnFrame) {
    const auto file = Clip("redblue.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("redblue.mp4");
    }
    RenderTexture& shown = DrawnTexture();
    t.Step(); // the widget is on screen before the video starts
    player->url = file.string();
    player->Play();
    while (player->UploadedFrameCount() == 0) {
        ASSERT_EQ(player->time(), 0.0) << "no picture yet, so no time";
        ASSERT_LT(Time::frameCount(), 10);
        t.Step();
    }
    EXPECT_EQ(player->time(), 0.0);
    EXPECT_EQ(shown.width(), 64);
    t.Step();
    EXPECT_GT(player->time(), 0.0);
}

// A big jump seeks to the key frame before it instead of decoding every frame on the way.
TEST_F(VideoTest, JumpFarAheadSeeksInsteadOfDecodingEverything) {
    const auto file = Clip("redblue.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("redblue.mp4");
    }
    RenderTexture& shown = DrawnTexture();
    player->url = file.string();
    player->Prepare();
    t.Step(3);
    ASSERT_TRUE(player->isPrepared());
    const std::int64_t decodedAtStart = player->DecodedFrameCount();
    player->SetTime(1.6);
    t.Step(2);
    EXPECT_TRUE(Near(Pixel(shown, 32, 24), kBlue));
    // Key frames every half second: 1.5, 1.6 and the one after are all it takes.
    EXPECT_LE(player->DecodedFrameCount() - decodedAtStart, 3);
    EXPECT_DOUBLE_EQ(player->time(), 1.6) << "a prepared, unplayed player holds its time";

    player->SetTime(0.1);
    t.Step();
    EXPECT_TRUE(Near(Pixel(shown, 32, 24), kRed)) << "back in time";
}

// A released target (an ad view closing) is filled again when it is drawn again.
TEST_F(VideoTest, ReleasedTargetIsFilledAgainWhenDrawn) {
    const auto file = Clip("testsrc-mpeg4.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("testsrc-mpeg4.mp4");
    }
    RenderTexture& shown = DrawnTexture();
    player->url = file.string();
    player->Prepare();
    t.Step(3);
    ASSERT_TRUE(shown.IsCreated());
    shown.Release();
    t.Step(2);
    EXPECT_TRUE(shown.IsCreated());
    EXPECT_EQ(shown.Pixels().size(), 64u * 48u * 4u);
}
