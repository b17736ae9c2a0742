/*
 * Starts the game headless for five seconds once per table row and compares its exit status with
 * what it printed. Each row's `prepare` shapes the data path before the start, and the loop
 * empties the scratch folder first, so no case meets another's save.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/apps/lumo-game/GameRun.h"

namespace fs = std::filesystem;
using apptest::GameRun;
using apptest::RunGame;

// Warnings leave the status at 0; an engine error (here: a save that cannot be written) makes it 6.
TEST(LumoGameExitStatus, EngineErrorsAndOnlyEngineErrorsFailTheRun) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& data)> prepare;
        int status;
        const char* output; // a fragment the output must hold
    };
    const Case cases[] = {
        {"the shipped boot", [](const fs::path& data) { fs::create_directories(data); }, 0, ""},
        {"a warning only (a broken save is reset)",
         [](const fs::path& data) {
             fs::create_directories(data);
             std::ofstream(data / "SavedGame.json") << "{ not json";
         },
         0, "[warning] Save file modification detected"},
        {"an unwritable save (the data folder is a file)",
         [](const fs::path& data) { std::ofstream(data) << "not a folder"; }, 6, "lumo-game: the run logged"},
    };
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path scratch = fs::temp_directory_path() / ("lumo-game-exit-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        // Left uncreated here, because the case decides whether it becomes a folder or a plain
        // file.
        const fs::path data = scratch / "data";
        c.prepare(data);
        const GameRun run = RunGame({"--headless", "--seconds", "5", "--data-dir", data.string()}, scratch);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
        // Holds in both directions: "[error]" must be absent when status 0 is expected and present
        // otherwise.
        EXPECT_EQ(run.output.find("[error]") == std::string::npos, c.status == 0) << run.output;
    }
    fs::remove_all(scratch);
}
