// The decoder module: FFmpeg is not in the process until the first video is opened; the module is
// found in the build tree (and looked for in the installed layout first); a module that cannot be
// loaded is an engine error naming every place tried, reported like any unplayable file.
//
// The tests that look at what the process has loaded run in a fresh child process (a death test in
// the "threadsafe" style re-executes this binary), since other tests of the same binary open videos.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/video/VideoDecoder.h"
#include "engine/video/VideoModule.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/engine/video/VideoTestSupport.h"

using namespace engine;

namespace {

using moduletest::Finish;
using moduletest::IsMapped;

std::filesystem::path BuildTreeModule() {
    return VideoModuleCandidates().back();
}

} // namespace

TEST(VideoModuleDeathTest, FfmpegIsLoadedByTheFirstOpenAndNotBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (IsMapped("libavcodec") || IsMapped(kVideoModuleFileName)) {
                Finish(false, "FFmpeg was loaded before any video was opened");
            }
            VideoDecoder decoder;
            std::string error;
            decoder.Open("no-such-video.mp4", VideoLimits{}, error);
            Finish(IsMapped(kVideoModuleFileName) && IsMapped("libavcodec") &&
                       error.find("no such file") != std::string::npos,
                   "after the first open: " + error);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VideoModuleDeathTest, AMissingModuleIsAnEngineErrorOfThePlayerNamingWhereItLooked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testkit::TestWorld t;
            VideoPlayer* player = GameObject::Create("Video")->AddComponent<VideoPlayer>();
            videotest::Journal journal;
            journal.Watch(*player);
            const auto nowhere = t.dataFolder() / "nowhere" / kVideoModuleFileName;
            if (!UseVideoModuleCandidates({nowhere})) {
                Finish(false, "the candidates could not be set before the first open");
            }
            player->url = (t.dataFolder() / "clip.mp4").string();
            player->Play();
            t.Step(3);
            player->Prepare(); // a second try fails the same way, without a second search
            t.Step(3);
            const std::string& said = journal.lastError;
            Finish(journal.errors == 2 && journal.prepared == 0 && !player->isPlaying() &&
                       said.find("cannot play") != std::string::npos &&
                       said.find("the video decoder cannot be loaded") != std::string::npos &&
                       said.find(nowhere.string() + ": not found") != std::string::npos &&
                       t.logs().Count(LogLevel::Error, "the video decoder cannot be loaded") == 2 &&
                       !UseVideoModuleCandidates({BuildTreeModule()}),
                   "errors " + std::to_string(journal.errors) + ", last: " + said);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VideoModule, TheFirstCandidateThatLoadsIsUsedAndEveryFailureIsNamed) {
    testkit::TestWorld t;
    const auto missing = t.dataFolder() / "missing" / kVideoModuleFileName;
    const auto notAModule = t.dataFolder() / kVideoModuleFileName;
    std::ofstream(notAModule) << "not a shared object\n";

    std::string error;
    EXPECT_EQ(OpenVideoModule({missing, notAModule}, error), nullptr);
    EXPECT_NE(error.find(missing.string() + ": not found"), std::string::npos) << error;
    EXPECT_NE(error.find(notAModule.string()), std::string::npos) << error;
    EXPECT_EQ(OpenVideoModule({}, error), nullptr);
    EXPECT_FALSE(error.empty());

    const VideoModuleEntry create = OpenVideoModule({missing, notAModule, BuildTreeModule()}, error);
    ASSERT_NE(create, nullptr) << error;
    const std::unique_ptr<VideoDecoderBackend> backend(create(kVideoModuleVersion));
    ASSERT_NE(backend, nullptr);
    EXPECT_FALSE(backend->IsOpen());
    EXPECT_EQ(create(kVideoModuleVersion + 1), nullptr) << "a module of another version refuses";
}

TEST(VideoModule, TheInstalledLayoutIsLookedAtBeforeTheBuildTree) {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    const auto candidates = VideoModuleCandidates();
    ASSERT_EQ(candidates.size(), 3u);
    // <bin>/../lib/lumo/ (or lib/<multiarch>/lumo/, by the install prefix).
    EXPECT_EQ(candidates[0].filename(), kVideoModuleFileName);
    EXPECT_EQ(candidates[0].parent_path().filename(), "lumo");
    EXPECT_EQ(candidates[0].lexically_relative(program.parent_path()).begin()->string(), "..")
        << candidates[0];
    EXPECT_EQ(candidates[1], program.parent_path() / kVideoModuleFileName);
    EXPECT_TRUE(std::filesystem::is_regular_file(candidates[2])) << candidates[2];
}
