// Runs the built game program (LUMO_GAME_PROGRAM) and collects its exit status and output (stdout and stderr
// together).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// RunGame spawns the game with standard input from /dev/null and both output streams in one log
// file under the scratch folder, waits for it to end, then reads the log into a GameRun. Scratch
// makes an emptied folder, named with the process id so that parallel test programs do not share
// one.
extern char** environ;

namespace apptest {

struct GameRun {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string output;
};

inline GameRun RunGame(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
    std::filesystem::create_directories(scratch);
    const std::filesystem::path log = scratch / "output.txt";
    std::vector<std::string> words{LUMO_GAME_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, so words must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The order matters: descriptor 2 copies descriptor 1 only after that is open on the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    GameRun run;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number; status then stays -1 and output names the program.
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

// A fresh folder under the test temporary directory.
inline std::filesystem::path Scratch(const std::string& name) {
    const auto path =
        std::filesystem::temp_directory_path() / ("lumo-levels-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

} // namespace apptest
