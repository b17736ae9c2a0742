/*
 * Checks that preferences reach PlayerPrefs.json in the data folder, come back in a later World,
 * and survive bad input. TestWorld supplies the folder and the captured log; restart tests build
 * further Worlds on that same folder. Damaged files are written before the first PlayerPrefs call
 * of their test, and the expected outcome is fallback values plus warnings. The crash test does
 * its interrupted save in a forked child, so the parent lives on to inspect what was left.
 */
#include <cmath>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/data/Json.h"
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
        // The block destroys this World before the next one is built on the same folder, which
        // stands for the restart.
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
    // The key exists but holds a string, so the fallback 3 is returned, just as for a missing key.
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
        // A complete file with Level 3 must be on disk first, or the final comparison would prove
        // nothing.
        ASSERT_TRUE(PlayerPrefs::Save());
    }
    // The child works on a copy of the process, so the hook it installs and its sudden exit do not
    // affect the parent.
    const pid_t child = fork();
    if (child == 0) {
        World w(ConfigFor(data));
        // _exit runs no destructors or exit handlers, so nothing can finish the save after the
        // temporary file is written.
        testhooks::afterTempWritten = [](const std::filesystem::path&) { _exit(9); };
        PlayerPrefs::SetInt("Level", 4);
        PlayerPrefs::Save();
        // Reached only if the hook did not fire. Status 0 then fails the parent's check for 9, and
        // the child never runs on into the other tests.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, so this check comes first.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9) << "the child died between the temporary file and the rename";
    World w(ConfigFor(data));
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 3);
}

TEST(PlayerPrefs, AnUnreadableFileStartsEmptyWithAWarning) {
    testkit::TestWorld t;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // first read. The World already exists, so the test relies on the file not being loaded before
    // first use.
    std::ofstream(t.dataFolder() / "PlayerPrefs.json") << "{ not json";
    EXPECT_EQ(PlayerPrefs::GetInt("Level", -1), -1);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "PlayerPrefs"), 1);
}

// Entries a hand or another writer got wrong are skipped one by one; the good ones stay.
TEST(PlayerPrefs, MalformedEntriesAreSkippedWithAWarning) {
    testkit::TestWorld t;
    // Good entries stand before and after the bad ones, so reading must go on past each failure.
    // 1e39 is above the largest float, about 3.4e38, though it fits a double.
    std::ofstream(t.dataFolder() / "PlayerPrefs.json") << R"({
        "good": {"type": "int", "value": 3},
        "noValue": {"type": "int"},
        "noType": {"value": 1},
        "typeNotText": {"type": 1, "value": 1},
        "notAnObject": 5,
        "intAsText": {"type": "int", "value": "3"},
        "intTooBig": {"type": "int", "value": 4294967296},
        "floatTooBig": {"type": "float", "value": 1e39},
        "unknownType": {"type": "bool", "value": true},
        "volume": {"type": "float", "value": 0.5},
        "name": {"type": "string", "value": "x"}
    })";
    EXPECT_EQ(PlayerPrefs::GetInt("good"), 3);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "x");
    for (const char* key : {"noValue", "noType", "typeNotText", "notAnObject", "intAsText", "intTooBig",
                            "floatTooBig", "unknownType"}) {
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
        EXPECT_EQ(t.logs().Count(LogLevel::Warning, std::string("malformed entry '") + key + "'"), 1) << key;
    }
    // Eight bad keys with one warning each; a higher total would mean that a good entry was
    // complained about as well.
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 8);
}

TEST(PlayerPrefs, AFileThatIsNoSmallRegularFileStartsEmpty) {
    testkit::TestWorld t;
    const auto file = t.dataFolder() / "PlayerPrefs.json";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); // would block the open for ever
    EXPECT_EQ(PlayerPrefs::GetInt("Level", -1), -1);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, "is a FIFO"), 1);
}

TEST(PlayerPrefs, ANonFiniteFloatIsRefusedAndTheStoreStaysWritable) {
    testkit::TestWorld t;
    PlayerPrefs::SetFloat("Volume", 0.5f);
    // Volume has an earlier value that must stay; Other has none, so its key must not appear at
    // all.
    PlayerPrefs::SetFloat("Volume", std::numeric_limits<float>::infinity());
    PlayerPrefs::SetFloat("Other", std::nanf(""));
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "not a finite number"), 2);
    EXPECT_EQ(PlayerPrefs::GetFloat("Volume"), 0.5f);
    EXPECT_FALSE(PlayerPrefs::HasKey("Other"));
    EXPECT_TRUE(PlayerPrefs::Save());
    // 0.5 is exact in both float and double, so plain equality holds. In the file each key maps to
    // an object with its value inside.
    EXPECT_EQ(ParseJson(ReadFile(t.dataFolder() / "PlayerPrefs.json").value())["Volume"]["value"], 0.5);
}
