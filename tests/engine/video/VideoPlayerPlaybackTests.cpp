// The player's clock and notifications, on real files, without drawing anything.
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/data/SceneManager.h"
#include "engine/video/VideoDecoder.h"
#include "engine/video/VideoPlayerService.h"
#include "tests/engine/video/VideoTestSupport.h"

using namespace engine;
using videotest::GeneratedVideos;
using videotest::VideoTest;

namespace {

// Drives the player through preparing, playing, pausing, looping, stopping and changing files, and
// checks its clock and notifications. A test typically sets the url, calls Play or Prepare and
// then steps frames, because preparation and the end of a video are reported from the frame loop;
// the journal records what the handlers saw. Clips come from a shared cache that may lack one, in
// which case the test skips. The testsrc clips last about one second and redblue about two, and
// the run times are chosen around those lengths. Clock checks allow for whole frames through
// kFrame.
constexpr double kFrame = 1.0 / 60.0; // the test world's frame

// Joins the shared fixture with the parameter interface, so each TEST_P body has the world, player
// and journal and reads its clip name from GetParam.
class VideoFormats : public VideoTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

// The same one-second test pattern in each container and codec the cache may hold.
INSTANTIATE_TEST_SUITE_P(Containers, VideoFormats,
                         ::testing::Values("testsrc-mpeg4.mp4", "testsrc-h264.mp4", "testsrc-vp8.webm"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& c : name) {
                                 // Test names may hold only letters, digits and underscores, so
                                 // "testsrc-mpeg4.mp4" becomes "testsrc_mpeg4_mp4". The cast
                                 // matters because isalnum is undefined for negative char values.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST_P(VideoFormats, PreparesOnceFromTheFrameLoopWithLengthFramesAndSize) {
    const auto file = Clip(GetParam());
    if (file.empty()) {
        GTEST_SKIP() << Why(GetParam());
    }
    player->url = file.string();
    player->Prepare();
    EXPECT_EQ(journal.prepared, 0) << "the notification comes from the frame loop, not from inside Prepare";
    EXPECT_FALSE(player->isPrepared());

    t.Step();
    EXPECT_EQ(journal.prepared, 1);
    EXPECT_TRUE(player->isPrepared());
    EXPECT_NEAR(player->length(), 1.0, 0.1) << "within one frame of the 10 frames a second clip";
    EXPECT_EQ(player->frameCount(), 10u);
    EXPECT_NEAR(player->frameRate(), 10.0, 0.01);
    EXPECT_EQ(player->width(), 64);
    EXPECT_EQ(player->height(), 48);

    player->Prepare();
    t.Step(3);
    EXPECT_EQ(journal.prepared, 1) << "preparing a prepared player says nothing again";
    EXPECT_EQ(journal.errors, 0);
    EXPECT_EQ(player->DecodedFrameCount(), 0) << "preparing reads the header only";
}

TEST_P(VideoFormats, PlayingForItsLengthReachesTheEndOnceAndStops) {
    const auto file = Clip(GetParam());
    if (file.empty()) {
        GTEST_SKIP() << Why(GetParam());
    }
    player->url = file.string();
    player->Play();
    EXPECT_TRUE(player->isPlaying());
    t.Step();
    // Read after a step, once the player has prepared. The assert guards the run times below,
    // which are computed from this length.
    const double length = player->length();
    ASSERT_GT(length, 0.5);

    // For a length of 1.0 this runs 0.9 seconds and stays short of the end; the 0.2 seconds after
    // it carry the clock across.
    t.RunFor(length - 0.1);
    EXPECT_EQ(journal.ended, 0);
    EXPECT_TRUE(player->isPlaying());
    t.RunFor(0.2);
    // An assert and not an expectation, since the lines below index the first entry of the
    // journal's vectors, which are empty if no end was reported.
    ASSERT_EQ(journal.ended, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(journal.playingAtEnd[0]) << "already stopped when the notification fires";
    EXPECT_DOUBLE_EQ(journal.endTimes[0], length) << "the clock rests at the end";
    t.RunFor(1.0);
    EXPECT_EQ(journal.ended, 1);
    EXPECT_DOUBLE_EQ(player->time(), length);
    EXPECT_EQ(journal.prepared, 1);
    EXPECT_EQ(player->DecodedFrameCount(), 0) << "nothing drew the video";
}

TEST_F(VideoTest, LoopingWrapsAndReportsEveryPass) {
    const auto file = Clip("testsrc-mpeg4.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("testsrc-mpeg4.mp4");
    }
    player->url = file.string();
    player->isLooping = true;
    player->Play();
    t.Step();
    const double length = player->length();
    // With a length of 1.0 this is 3.1 seconds: three ends are crossed and about 0.1 seconds of
    // the fourth pass remain on the clock.
    t.RunFor(3 * length + 0.1);
    EXPECT_EQ(journal.ended, 3);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_LT(player->time(), 0.1 + 2 * kFrame) << "the clock wrapped instead of running on";
    // These times were taken inside the end notification. A looping player has already wrapped by
    // then, whereas one that does not loop reports its full length.
    for (double at : journal.endTimes) {
        EXPECT_LT(at, 2 * kFrame) << "each pass ends with the clock wrapped to the start";
    }
}

namespace {
// One row of the clock table. The expected value is 0.5 times the playback speed and ignores the
// time scale: speed 2 gives 1.0 even though the real time run is the same, and scale 0 with speed
// 0.5 still gives 0.25.
struct ClockCase {
    float timeScale;
    float playbackSpeed;
    double expected; // video seconds after half a second of real time
};
} // namespace

// The video clock is real time times the playback speed, whatever the game's time scale: house
// ads play over a paused game.
TEST_F(VideoTest, ClockRunsOnRealTimeTimesPlaybackSpeed) {
    const auto file = Clip("redblue.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("redblue.mp4");
    }
    const ClockCase cases[] = {
        {1.0f, 1.0f, 0.5}, {0.0f, 1.0f, 0.5}, {0.25f, 1.0f, 0.5}, {1.0f, 2.0f, 1.0}, {0.0f, 0.5f, 0.25},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE("timeScale " + std::to_string(c.timeScale) + ", speed " +
                     std::to_string(c.playbackSpeed));
        Time::SetTimeScale(c.timeScale);
        player->playbackSpeed = c.playbackSpeed;
        player->url = file.string();
        player->Play();
        t.Step(); // the frame it starts in does not count
        const double gameTimeBefore = Time::time();
        t.RunFor(0.5);
        // One frame moves the video clock by the speed times kFrame, so the tolerance grows with
        // the speed: about 0.033 seconds at speed 2. The small extra term absorbs rounding.
        EXPECT_NEAR(player->time(), c.expected, c.playbackSpeed * kFrame + 1e-6);
        EXPECT_NEAR(Time::time() - gameTimeBefore, 0.5 * c.timeScale, 1e-3)
            << "the game clock is the scaled one";
        // Stop puts the clock back to zero; otherwise the next case would continue from this one's
        // time and miss its expected value.
        player->Stop();
    }
}

TEST_F(VideoTest, PauseHoldsTheClockAndPlayResumes) {
    const auto file = Clip("redblue.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("redblue.mp4");
    }
    player->url = file.string();
    player->Play();
    t.RunFor(0.3);
    player->Pause();
    const double held = player->time();
    // Makes sure the clock had really moved, since holding still at zero would prove nothing about
    // Pause.
    EXPECT_GT(held, 0.2);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->isPaused());
    t.RunFor(0.5);
    EXPECT_DOUBLE_EQ(player->time(), held);

    player->Play();
    EXPECT_TRUE(player->isPlaying());
    t.RunFor(0.4);
    EXPECT_NEAR(player->time(), held + 0.4, 2 * kFrame) << "resumed where it was, not from the start";
    EXPECT_EQ(journal.prepared, 1);
    EXPECT_EQ(journal.ended, 0);
}

TEST_F(VideoTest, StopReturnsToTheStartAndPreparesAfresh) {
    const auto file = Clip("testsrc-mpeg4.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("testsrc-mpeg4.mp4");
    }
    player->url = file.string();
    player->Play();
    t.RunFor(0.4);
    player->Stop();
    EXPECT_EQ(player->time(), 0.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(player->length(), 0.0) << "the decoder is gone";
    // Twice the clip's length, so a clock that was still running would have reported an end by
    // now.
    t.RunFor(2.0);
    EXPECT_EQ(journal.ended, 0) << "a stopped player never reaches its end";

    player->Play();
    t.Step();
    // Stop let go of the file, so this Play opens it again and a second prepared notification
    // follows the first.
    EXPECT_EQ(journal.prepared, 2);
    t.RunFor(1.1);
    EXPECT_EQ(journal.ended, 1);
}

TEST_F(VideoTest, PlayAfterTheEndStartsOver) {
    const auto file = Clip("testsrc-mpeg4.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("testsrc-mpeg4.mp4");
    }
    player->url = file.string();
    player->Play();
    t.RunFor(1.2);
    ASSERT_EQ(journal.ended, 1);
    player->Play(); // a replay button
    t.RunFor(0.3);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->time(), 0.3, 2 * kFrame);
    EXPECT_EQ(journal.prepared, 1) << "still the same prepared file";
    // Together with the 0.3 seconds already played this makes 1.1, just past the one-second clip's
    // end.
    t.RunFor(0.8);
    EXPECT_EQ(journal.ended, 2);
}

// The way the video ad views chain: at the end of one video, the handler gives the same player
// the next file and plays it.
TEST_F(VideoTest, EndHandlerCanPlayTheNextFile) {
    const auto first = Clip("testsrc-mpeg4.mp4");
    const auto second = Clip("redblue.mp4");
    if (first.empty() || second.empty()) {
        GTEST_SKIP() << Why("testsrc-mpeg4.mp4") << Why("redblue.mp4");
    }
    player->url = first.string();
    player->loopPointReached.Add([&](VideoPlayer& p) {
        // The fixture registered the journal first, so ended is already 1 here when the first file
        // finishes. At the second file's end it is 2, and the chain stops instead of playing that
        // file again.
        if (journal.ended == 1) {
            p.url = second.string();
            p.Play();
        }
    });
    player->Play();
    t.RunFor(1.2);
    EXPECT_EQ(journal.ended, 1);
    EXPECT_EQ(journal.prepared, 2) << "the second file was prepared";
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->length(), 2.0, 0.1);
    // The second file has already played for about 0.2 seconds, so 2.1 more pass its two-second
    // end.
    t.RunFor(2.1);
    EXPECT_EQ(journal.ended, 2);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(VideoTest, ChangingTheUrlStopsTheOldVideo) {
    const auto first = Clip("redblue.mp4");
    const auto second = Clip("testsrc-mpeg4.mp4");
    if (first.empty() || second.empty()) {
        GTEST_SKIP() << Why("redblue.mp4") << Why("testsrc-mpeg4.mp4");
    }
    player->url = first.string();
    player->Play();
    t.RunFor(0.5);
    // Only the url is assigned, with no Stop; the step that follows gives the player a frame to
    // notice the change.
    player->url = second.string();
    t.Step();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPrepared());
    // Longer than the roughly 1.5 seconds the old video had left, so its end would show up if it
    // were still running.
    t.RunFor(2.0);
    EXPECT_EQ(journal.ended, 0);
    player->Play();
    t.Step();
    EXPECT_EQ(journal.prepared, 2);
    EXPECT_NEAR(player->length(), 1.0, 0.1);
}

TEST_F(VideoTest, DestroyedPlayersLeaveTheService) {
    const auto file = Clip("testsrc-mpeg4.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("testsrc-mpeg4.mp4");
    }
    GameObject* other = GameObject::Create("Other");
    VideoPlayer* second = other->AddComponent<VideoPlayer>();
    second->url = file.string();
    second->isLooping = true;
    second->Play();
    // The first one destroys its own object from its end notification.
    player->url = file.string();
    // Destroying the object here removes a player while its own end is being reported, which the
    // service has to survive. The player pointer must not be used after that run, so the checks
    // ask only the journal and the service.
    player->loopPointReached.Add([](VideoPlayer& p) { Object::Destroy(&p.gameObject()); });
    player->Play();
    auto& service = World::Require().Service<VideoPlayerService>();
    t.Step();
    EXPECT_EQ(service.PlayerCount(), 2u);
    t.RunFor(1.2);
    EXPECT_EQ(journal.ended, 1);
    // The looping second player is still registered, so one player's removal must not disturb the
    // other.
    EXPECT_EQ(service.PlayerCount(), 1u);
    Object::Destroy(other);
    t.Step();
    EXPECT_EQ(service.PlayerCount(), 0u);
}

// A player configured in a scene file plays on its own, and a hidden one lets go of its file.
TEST(VideoScene, ConfiguredPlayerPlaysOnAwakeAndStopsWhenHidden) {
    const auto file = GeneratedVideos::Get().Clip("testsrc-mpeg4.mp4");
    if (file.empty()) {
        GTEST_SKIP() << GeneratedVideos::Get().Why("testsrc-mpeg4.mp4");
    }
    const auto content = GeneratedVideos::Get().Folder() / "content";
    std::filesystem::create_directories(content / "scenes");
    std::ofstream(content / "scenes" / "Video.scene.json")
        << R"({ "objects": [
        { "id": "v", "name": "HouseVideo", "components": [ { "type": "VideoPlayer",
          "fields": { "url": "file://)"
        << file.string() << R"(", "isLooping": true, "playbackSpeed": 2.0 } } ] } ] })";
    testkit::TestWorld::Options options;
    options.contentRoot = content;
    testkit::TestWorld t(options);
    ASSERT_TRUE(SceneManager::LoadSceneNow("Video"));
    auto* player = FindObjectOfType<VideoPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isPlaying()) << "playOnAwake is on by default";
    t.Step();
    EXPECT_TRUE(player->isPrepared());
    // One real second at speed 2 is two video seconds, which is two passes of the one-second clip
    // and leaves the clock near zero.
    t.RunFor(1.0);
    EXPECT_TRUE(player->isPlaying()) << "looping at twice the speed, two passes later";
    EXPECT_LT(player->time(), 0.1);

    // No step separates hiding, showing and their checks: the file must be let go, and playback
    // must start again, within the SetActive calls themselves.
    player->gameObject().SetActive(false);
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(player->length(), 0.0);
    player->gameObject().SetActive(true);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->time(), 0.0) << "shown again, it starts over";
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0);
}

TEST_F(VideoTest, ADecoderOpenedOnAnotherThreadIsTakenInsteadOfOpeningTheFileAgain) {
    const auto clip = Clip("testsrc-h264.mp4");
    if (clip.empty()) {
        GTEST_SKIP() << Why("testsrc-h264.mp4");
    }
    // A copy that is gone by the time the player gets it: only the decoder opened ahead can play it.
    const auto file = GeneratedVideos::Get().Folder() / "opened-ahead.mp4";
    std::filesystem::copy_file(clip, file, std::filesystem::copy_options::overwrite_existing);
    std::unique_ptr<VideoDecoder> opened;
    std::string why;
    // The join comes before opened and why are read, so the references captured by the thread are
    // not used from two threads at once. opened stays null if Open fails, with the reason left in
    // why.
    std::thread([&] {
        auto decoder = std::make_unique<VideoDecoder>();
        if (decoder->Open(file, VideoLimits{}, why)) {
            opened = std::move(decoder);
        }
    }).join();
    ASSERT_NE(opened, nullptr) << why;
    // The open decoder can still read the data after the name is removed. A player that opened the
    // path again would fail and raise the error count checked below.
    std::filesystem::remove(file);

    RenderTexture& target = DrawnTexture();
    player->url = file.string();
    // The url is set first, so the decoder handed over belongs to the file the player is meant to
    // show. Ownership moves to the player, and opened must not be used afterwards.
    player->PrepareWith(std::move(opened));
    player->Play();
    t.Step();
    EXPECT_EQ(journal.prepared, 1);
    EXPECT_EQ(journal.errors, 0);
    EXPECT_EQ(player->width(), 64);
    t.RunFor(0.5);
    EXPECT_GT(player->UploadedFrameCount(), 0);
    EXPECT_EQ(target.width(), 64);

    // None (or a closed one) is a plain Prepare: the missing file is reported.
    player->url = file.string() + ".other";
    player->PrepareWith(nullptr);
    t.Step();
    EXPECT_EQ(journal.errors, 1);
    EXPECT_FALSE(player->isPrepared());
}
