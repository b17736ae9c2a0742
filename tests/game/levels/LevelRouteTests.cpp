// Every level of the shipped gameplay scene is won by its route, played headless through the input
// layer by `lumo-game --autoplay --level N` (0 is the survival level). One case per level, so that
// CTest runs them side by side.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/lumo-game/GameRun.h"

namespace {

class ShippedLevel : public ::testing::TestWithParam<int> {};

// A content folder beside the shipped one (its resources linked, its project copied) for an edited
// gameplay scene: returns the shipped scene to edit; write it to content/scenes/GamePlay.scene.json.
nlohmann::ordered_json ShippedGamePlayScene(const std::filesystem::path& content) {
    namespace fs = std::filesystem;
    const fs::path shipped = fs::path(LUMO_SOURCE_DIR) / "content";
    fs::create_directories(content / "scenes");
    fs::create_directory_symlink(shipped / "Resources", content / "Resources");
    fs::copy_file(shipped / "project.json", content / "project.json");
    std::ifstream in(shipped / "scenes" / "GamePlay.scene.json");
    return nlohmann::ordered_json::parse(in);
}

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

// The touch buttons are there for a finger only while their action is possible: at the start of level
// 3, far from the parcel, the ramp and the driver's door, a route that taps Pick, Ramp, Get in and Get
// out at their places finds nothing to tap, each step waits its 30 s out, and the level is not won.
TEST(ShippedLevelAutoplay, TouchButtonsCannotBeTappedWhileTheirActionIsImpossible) {
    const auto scratch = apptest::Scratch("touch");
    const std::filesystem::path content = scratch / "content";
    nlohmann::ordered_json scene = ShippedGamePlayScene(content);
    const std::string touch = "GamePlayCanvas/TouchControls/";
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const std::string& button :
         std::vector<std::string>{"GamePlayCanvas/LevelBrief/Window/PlayButton",
                                  touch + "PlayerControls/PickButton", touch + "PlayerControls/RampButton",
                                  touch + "PlayerControls/UseButton", touch + "TruckControls/GetOutButton"}) {
        steps.push_back({{"action", "Tap"}, {"button", button}});
    }
    bool found = false;
    for (auto& object : scene["objects"]) {
        if (object.value("id", "") == "L3") {
            object["overrides"].push_back(
                {{"target", "route"},
                 {"components", {{{"type", "RouteFollower"}, {"fields", {{"steps", steps}}}}}}});
            found = true;
        }
    }
    ASSERT_TRUE(found);
    std::ofstream(content / "scenes" / "GamePlay.scene.json") << scene.dump(1);

    const apptest::GameRun run =
        apptest::RunGame({"--headless", "--autoplay", "--level", "3", "--content", content.string(),
                          "--data-dir", (scratch / "data").string()},
                         scratch);
    EXPECT_EQ(run.status, 7) << run.output;
    EXPECT_EQ(run.output.find("RouteFollower: step 0 (Tap)"), std::string::npos)
        << "the brief's play button is there";
    for (int step = 1; step <= 4; ++step) {
        EXPECT_NE(
            run.output.find("RouteFollower: step " + std::to_string(step) + " (Tap) did not finish in time"),
            std::string::npos)
            << step << "\n"
            << run.output;
    }
}

// Level 1's route walks by touch, a finger on the on-screen thumb stick: with the stick taken off the
// screen its walks get nowhere (each times out) and the level is not won. Its win in the shipped
// scene (ShippedLevel.IsWonByItsRoute/Level1) is thus the stick's.
TEST(ShippedLevelAutoplay, ATouchRouteWalksByTheStickAndGetsNowhereWithoutIt) {
    const auto scratch = apptest::Scratch("nostick");
    const std::filesystem::path content = scratch / "content";
    nlohmann::ordered_json scene = ShippedGamePlayScene(content);
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    int removed = 0;
    for (auto& object : scene["objects"]) {
        const std::string id = object.value("id", "");
        if (id == "moveStick" || object.value("parent", "") == "moveStick") {
            ++removed;
            continue;
        }
        if (id == "L1") {
            object["overrides"].push_back(
                {{"target", "route"},
                 {"components", {{{"type", "RouteFollower"}, {"fields", {{"stepTimeout", 2.0}}}}}}});
        }
        kept.push_back(object);
    }
    ASSERT_EQ(removed, 2) << "the stick and its knob";
    scene["objects"] = kept;
    std::ofstream(content / "scenes" / "GamePlay.scene.json") << scene.dump(1);

    const apptest::GameRun run =
        apptest::RunGame({"--headless", "--autoplay", "--level", "1", "--content", content.string(),
                          "--data-dir", (scratch / "data").string()},
                         scratch);
    EXPECT_EQ(run.status, 7) << run.output;
    EXPECT_NE(run.output.find("RouteFollower: step 4 (Walk) did not finish in time"), std::string::npos)
        << run.output;
}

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
