// The whole game on autoplay, as the README's main command runs it headless: the built program is
// started on the shipped content and its trace is read back.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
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

struct AutoplayRun {
    int status = -1;                   // exit status, or -1 when the program did not exit normally
    std::string trace;                 // stdout
    std::string errors;                // stderr
    std::vector<std::string> autoplay; // the trace lines of the run's own steps
};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

AutoplayRun RunAutoplay(const fs::path& scratch, const std::vector<std::string>& extra = {}) {
    fs::create_directories(scratch / "data");
    std::vector<std::string> words{LUMO_GAME_PROGRAM, "--headless", "--autoplay", "--data-dir",
                                   (scratch / "data").string()};
    words.insert(words.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const fs::path out = scratch / "stdout.txt";
    const fs::path err = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    AutoplayRun run;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.errors = "cannot start " + words[0];
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.trace = ReadAll(out);
    run.errors = ReadAll(err);
    std::istringstream lines(run.trace);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, std::regex(R"(^autoplay: +[0-9.]+ s )"))) {
            run.autoplay.push_back(line);
        }
    }
    return run;
}

// The index of the first step line at or after `from` that matches `pattern`, or -1.
int Find(const std::vector<std::string>& lines, const std::string& pattern, int from = 0) {
    const std::regex re(pattern);
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        if (std::regex_search(lines[static_cast<std::size_t>(i)], re)) {
            return i;
        }
    }
    return -1;
}

int Count(const std::vector<std::string>& lines, const std::string& pattern) {
    int n = 0;
    for (int i = Find(lines, pattern); i >= 0; i = Find(lines, pattern, i + 1)) {
        ++n;
    }
    return n;
}

fs::path Scratch(const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("lumo-autoplay-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The coins of a trace line ("... 430 coins ...").
int CoinsOf(const std::string& line) {
    std::smatch m;
    return std::regex_search(line, m, std::regex(R"(s  \S+ +(-?[0-9]+) coins)")) ? std::stoi(m[1]) : -1;
}

} // namespace

TEST(GameAutoplay, PlaysTheWholeGameThroughItsMenus) {
    const fs::path scratch = Scratch("full");
    const AutoplayRun run = RunAutoplay(scratch);
    ASSERT_EQ(run.status, 0) << run.errors << run.trace;
    const std::vector<std::string>& t = run.autoplay;
    ASSERT_FALSE(t.empty()) << run.trace;

    // The menus in the order a person meets them, each reached by a press.
    int at = 0;
    for (const char* step :
         {"scene SplashScreen", "scene MainMenu", "press MainMenuCanvas/PlayButton", "scene LevelSelection",
          "press LevelSelectionCanvas/LevelsPanel/1", "press LevelSelectionCanvas/NextButton",
          "scene PlayerSelection", "press PlayerSelectionCanvas/PlayButton", "scene GamePlay"}) {
        at = Find(t, step, at);
        ASSERT_GE(at, 0) << "missing, or out of order: " << step << "\n" << run.trace;
    }

    // Every level won in turn, one retry of a level that paid coins, "next" after the others.
    for (int level = 1; level <= 10; ++level) {
        at = Find(t, "  level " + std::to_string(level) + " won", at);
        ASSERT_GE(at, 0) << "level " << level << " not won in turn\n" << run.trace;
    }
    EXPECT_EQ(Count(t, "press GamePlayCanvas/LevelComplete/Window/RetryButton"), 1);
    EXPECT_EQ(Count(t, "press GamePlayCanvas/LevelComplete/Window/NextButton"), 9)
        << "one after each of levels 1 to 9";
    const int retry = Find(t, "RetryButton");
    ASSERT_GT(retry, 0);
    EXPECT_TRUE(std::regex_search(t[static_cast<std::size_t>(retry - 1)],
                                  std::regex(R"(level [0-9]+ won, [1-9][0-9]* coins earned)")))
        << "the retried level paid coins: " << t[static_cast<std::size_t>(retry - 1)];
    const int complete = Find(t, "game-complete panel shown");
    ASSERT_GT(complete, Find(t, "  level 10 won"));

    // A player bought with the coins earned, and played.
    const int buy = Find(t, R"(buy \S+ for [0-9]+ coins)");
    ASSERT_GT(buy, complete) << run.trace;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t[static_cast<std::size_t>(buy)], m,
                                  std::regex(R"(buy (\S+) for ([0-9]+) coins)")));
    const std::string bought = m[1];
    const int price = std::stoi(m[2]);
    const int unlocked = Find(t, "panel \"Player Unlocked\"", buy);
    ASSERT_GT(unlocked, buy);
    EXPECT_EQ(CoinsOf(t[static_cast<std::size_t>(buy)]) - price,
              CoinsOf(t[static_cast<std::size_t>(unlocked)]))
        << "the price is charged once";
    EXPECT_GT(Find(t, "play level 10 as " + bought, unlocked), unlocked);

    // Survival from the main menu, then the coin store buys its cheapest item.
    EXPECT_GT(Find(t, "press MainMenuCanvas/SurvivalButton", unlocked), 0);
    EXPECT_GT(Find(t, "the survival level won"), 0);
    const int store = Find(t, "coin store open");
    ASSERT_GT(store, unlocked);
    const int purchased = Find(t, "panel \"Item Purchased\"", store);
    ASSERT_GT(purchased, store) << run.trace;
    EXPECT_LT(CoinsOf(t[static_cast<std::size_t>(purchased)]), CoinsOf(t[static_cast<std::size_t>(store)]));
    EXPECT_GT(Find(t, "coin store closed", purchased), purchased);
    EXPECT_NE(t.back().find("all done"), std::string::npos) << t.back();

    // The save holds what the trace says.
    const std::string save = ReadAll(scratch / "data" / "SavedGame.json");
    std::smatch coins;
    ASSERT_TRUE(std::regex_search(save, coins, std::regex(R"("Coins"\s*:\s*([0-9]+))"))) << save;
    EXPECT_EQ(std::stoi(coins[1]), CoinsOf(t.back()));

    // Once more on the save it left (the main command run twice): every level open, the player
    // bought already, the house ads of a returning player on screen; it still plays to the end.
    const AutoplayRun again = RunAutoplay(scratch);
    ASSERT_EQ(again.status, 0) << again.errors << again.trace;
    ASSERT_FALSE(again.autoplay.empty());
    EXPECT_NE(again.autoplay.back().find("all done"), std::string::npos) << again.autoplay.back();
    EXPECT_EQ(Count(again.autoplay, "  level [0-9]+ won"), 12)
        << "ten levels, the retry, the bought player's";
    fs::remove_all(scratch);
}

// A level that cannot be won and a screen that does not react each stop the run with the reason.
TEST(GameAutoplay, StopsWithTheReason) {
    struct Case {
        const char* name;
        const char* file; // under content/
        const char* find; // replaced once in that file
        const char* replace;
        const char* reason; // in the program's last words
    };
    const Case cases[] = {
        {"a main menu without its play button", "scenes/MainMenu.scene.json", "\"name\": \"PlayButton\"",
         "\"name\": \"PlayButtonGone\"",
         "for the button MainMenuCanvas/PlayButton to take a press in MainMenu"},
        {"a first level whose route stops short", "Resources/Quorvane/Levels/Level01.prefab.json",
         "{\"action\": \"Walk\", \"target\": [5, 0, 14]},", "", "level 1 not won"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path scratch = Scratch("stop");
        fs::copy(LUMO_SOURCE_DIR "/content", scratch / "content", fs::copy_options::recursive);
        const fs::path file = scratch / "content" / c.file;
        std::string text = ReadAll(file);
        const auto at = text.find(c.find);
        ASSERT_NE(at, std::string::npos) << "the shipped " << c.file << " changed: update this case";
        text.replace(at, std::string(c.find).size(), c.replace);
        std::ofstream(file, std::ios::trunc) << text;
        const AutoplayRun run = RunAutoplay(scratch, {"--content", (scratch / "content").string()});
        EXPECT_EQ(run.status, 7) << run.errors;
        EXPECT_NE(run.errors.find("lumo-game: autoplay stopped: "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
        EXPECT_EQ(Find(run.autoplay, "all done"), -1);
        fs::remove_all(scratch);
    }
}
