// Every level of the shipped gameplay scene is won by its route, played headless through the input
// layer by `lumo-game --autoplay --level N` (0 is the survival level). One case per level, so that
// CTest runs them side by side.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/apps/lumo-game/GameRun.h"

namespace {

class ShippedLevel : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevel, IsWonByItsRoute) {
    const int level = GetParam();
    const auto scratch = apptest::Scratch("level" + std::to_string(level));
    const apptest::GameRun run =
        apptest::RunGame({"--headless", "--autoplay", "--level", std::to_string(level), "--data-dir",
                          (scratch / "data").string()},
                         scratch);
    EXPECT_EQ(run.status, 0) << run.output;
    // "autoplay: result won, 3/3 objectives, ...": won with every objective of the level done.
    const auto at = run.output.find("autoplay: result won, ");
    ASSERT_NE(at, std::string::npos) << run.output;
    int done = -1;
    int total = -2;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "autoplay: result won, %d/%d objectives", &done, &total),
              2);
    EXPECT_GT(total, 0);
    EXPECT_EQ(done, total) << run.output;
    // A route that wins only after a step timed out (or skipped an unknown one) is a broken route.
    EXPECT_EQ(run.output.find("RouteFollower:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(AllLevels, ShippedLevel, ::testing::Range(0, 11),
                         [](const ::testing::TestParamInfo<int>& level) {
                             return level.param == 0 ? std::string("Survival")
                                                     : "Level" + std::to_string(level.param);
                         });

// A level number the scene does not have is not won (the controller plays another level instead).
TEST(ShippedLevelAutoplay, ALevelTheSceneDoesNotHaveIsNotWon) {
    const auto scratch = apptest::Scratch("missing");
    const apptest::GameRun run = apptest::RunGame(
        {"--headless", "--quiet", "--autoplay", "--level", "99", "--data-dir", (scratch / "data").string()},
        scratch);
    EXPECT_EQ(run.status, 7) << run.output;
    EXPECT_NE(run.output.find("not won: the scene played level 10, not 99"), std::string::npos) << run.output;
}

} // namespace
