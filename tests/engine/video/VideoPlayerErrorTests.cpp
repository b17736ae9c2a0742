// Files that cannot be played: never prepared, one error notification, one engine error naming
// the file, and nothing to play.
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "engine/video/VideoPlayerService.h"
#include "tests/engine/video/VideoTestSupport.h"

using namespace engine;
using videotest::GeneratedVideos;
using videotest::VideoTest;

namespace {

// Walks a table of recipes for bad files: a row puts its file into the world's data folder, from
// fixed bytes or from a generated clip, or leaves it absent, and the player is then told to play
// that path. The rows share one player, so its handlers, the journal and the log are reset before
// each round. Two further tests cover refusals with no bad file behind them: an empty url and a
// picture larger than the service's limit.
struct BadFile {
    const char* name;
    const char* clip; // the generated clip it is made from, or null
    // Writes the file at `path` from the clip's bytes.
    std::function<void(const std::filesystem::path& path, const std::string& clipBytes)> make;
};

// Binary mode keeps the bytes exactly as given, and the temporary stream closes at the end of the
// statement, so the file is complete before the player opens it.
void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Garbage() {
    std::string bytes(4096, '\0');
    // The fixed nonzero seed gives the same 4096 bytes on every run, so a failure can be repeated.
    // From a zero seed the shifts and xors would yield only zeros.
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return bytes;
}

const BadFile kBadFiles[] = {
    {"missing.mp4", nullptr, [](const auto&, const auto&) {}},
    {"empty.mp4", nullptr, [](const auto& path, const auto&) { Write(path, ""); }},
    {"text.mp4", nullptr, [](const auto& path, const auto&) { Write(path, "not a video at all\n"); }},
    {"garbage.webm", nullptr, [](const auto& path, const auto&) { Write(path, Garbage()); }},
    // The first half of a real MP4 file: its index comes last, so the half has none.
    {"truncated.mp4", "testsrc-mpeg4.mp4",
     [](const auto& path, const auto& bytes) { Write(path, bytes.substr(0, bytes.size() / 2)); }},
    // Real MP4 files: a sound track and no picture; a picture in a codec outside the accepted set.
    {"tone.mp4", "tone.mp4", [](const auto& path, const auto& bytes) { Write(path, bytes); }},
    {"motion-jpeg.mp4", "mjpeg.mp4", [](const auto& path, const auto& bytes) { Write(path, bytes); }},
};

} // namespace

TEST_F(VideoTest, UnplayableFilesNeverReportPreparedAndLogAnErrorNamingThem) {
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        const auto path = t.dataFolder() / bad.name;
        std::string clipBytes;
        if (bad.clip != nullptr) {
            const auto clip = GeneratedVideos::Get().Clip(bad.clip);
            if (clip.empty()) {
                std::cout << "skipping " << bad.name << ": " << GeneratedVideos::Get().Why(bad.clip) << "\n";
                // Only this row is dropped when its clip could not be generated; the rows that
                // need no clip still run.
                continue;
            }
            std::ifstream in(clip, std::ios::binary);
            clipBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        bad.make(path, clipBytes);
        // Watch adds a new set of handlers each round. Without clearing the old ones, the second
        // file's single error would be counted twice.
        player->prepareCompleted.Clear();
        player->errorReceived.Clear();
        player->loopPointReached.Clear();
        journal = {};
        journal.Watch(*player);
        t.logs().Clear();
        player->url = path.string();
        player->Play();
        // Checked before any step, so the refusal must already be known when Play returns.
        EXPECT_FALSE(player->isPlaying());
        t.Step(5);
        EXPECT_EQ(journal.prepared, 0);
        EXPECT_FALSE(player->isPrepared());
        EXPECT_EQ(journal.errors, 1);
        EXPECT_NE(journal.lastError.find(bad.name), std::string::npos) << journal.lastError;
        EXPECT_EQ(t.logs().Count(LogLevel::Error, bad.name), 1);
        EXPECT_EQ(player->length(), 0.0);
        EXPECT_EQ(player->time(), 0.0);
    }
}

TEST_F(VideoTest, EmptyUrlIsAnErrorOnlyWhenAskedToPlay) {
    t.Step(3);
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0) << "an unconfigured player with playOnAwake stays quiet";
    player->Play();
    t.Step();
    EXPECT_EQ(journal.errors, 1);
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "no url"), 1);
}

TEST_F(VideoTest, FramesBeyondTheSizeLimitAreRefusedBeforeDecoding) {
    const auto file = Clip("testsrc-mpeg4.mp4");
    if (file.empty()) {
        GTEST_SKIP() << Why("testsrc-mpeg4.mp4");
    }
    // The clip is 64x48, so a maximum width of 32 refuses it by width alone.
    World::Require().Service<VideoPlayerService>().limits.maxWidth = 32;
    player->url = file.string();
    player->Play();
    t.Step();
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(journal.errors, 1);
    EXPECT_NE(journal.lastError.find("64x48"), std::string::npos) << journal.lastError;

    World::Require().Service<VideoPlayerService>().limits = VideoLimits{};
    // The url is unchanged since the refusal, so this also shows that a failed file is tried again
    // on the next Play.
    player->Play();
    t.Step();
    EXPECT_TRUE(player->isPrepared()) << "the limit is read at each opening";
}
