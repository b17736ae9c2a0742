#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct GameRun {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string output;
};

// Runs lumo-game with `args`, stdout and stderr into one file, and waits for it.
GameRun RunGame(const std::vector<std::string>& args, const fs::path& scratch) {
    const fs::path log = scratch / "output.txt";
    std::vector<std::string> words{LUMO_GAME_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    GameRun run;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.output = "cannot start " + words[0];
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

} // namespace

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
    const fs::path scratch = fs::temp_directory_path() / ("lumo-game-exit-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        const fs::path data = scratch / "data";
        c.prepare(data);
        const GameRun run = RunGame({"--headless", "--seconds", "5", "--data-dir", data.string()}, scratch);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("[error]") == std::string::npos, c.status == 0) << run.output;
    }
    fs::remove_all(scratch);
}
