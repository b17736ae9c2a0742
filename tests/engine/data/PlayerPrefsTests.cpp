#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/data/PlayerPrefs.h"
#include "engine/testing/TestWorld.h"
#include "engine/util/AtomicFile.h"

using namespace engine;

namespace {
WorldConfig ConfigFor(const std::filesystem::path& data) {
    WorldConfig config;
    config.persistentDataPath = data;
    config.consoleLog = false;
    return config;
}
} // namespace

TEST(PlayerPrefs, ValuesSurviveARestart) {
    testkit::TestWorld t;
    const auto data = t.dataFolder();
    {
        World w(ConfigFor(data));
        PlayerPrefs::SetInt("ConsentGiven", 1);
        PlayerPrefs::SetFloat("Volume", -12.5f);
        PlayerPrefs::SetString("Name", "Grüße");
        w.Step(); // written at the end of the frame
    }
    World w(ConfigFor(data));
    EXPECT_EQ(PlayerPrefs::GetInt("ConsentGiven"), 1);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Volume"), -12.5f);
    EXPECT_EQ(PlayerPrefs::GetString("Name"), "Grüße");
    EXPECT_EQ(PlayerPrefs::GetInt("Missing", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetInt("Name", 3), 3) << "asked as another type";
    PlayerPrefs::DeleteKey("ConsentGiven");
    EXPECT_FALSE(PlayerPrefs::HasKey("ConsentGiven"));
}

TEST(PlayerPrefs, ACrashDuringAWriteLeavesThePreviousFile) {
    testkit::TestWorld t;
    const auto data = t.dataFolder();
    {
        World w(ConfigFor(data));
        PlayerPrefs::SetInt("Level", 3);
        ASSERT_TRUE(PlayerPrefs::Save());
    }
    const pid_t child = fork();
    if (child == 0) {
        World w(ConfigFor(data));
        testhooks::afterTempWritten = [](const std::filesystem::path&) { _exit(9); };
        PlayerPrefs::SetInt("Level", 4);
        PlayerPrefs::Save();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9) << "the child died between the temporary file and the rename";
    World w(ConfigFor(data));
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 3);
}

TEST(PlayerPrefs, AnUnreadableFileStartsEmptyWithAWarning) {
    testkit::TestWorld t;
    std::ofstream(t.dataFolder() / "PlayerPrefs.json") << "{ not json";
    EXPECT_EQ(PlayerPrefs::GetInt("Level", -1), -1);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "PlayerPrefs"), 1);
}
