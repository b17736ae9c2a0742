#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/digest/Sha256Hex.h"
#include "engine/testing/TestWorld.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/foundation/SharedUtils.h"
#include "tests/game/support/GameTestSupport.h"

using engine::LogLevel;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kResetWarning = "Save file modification detected, Resetting your progress !";

class SaveSystem : public ::testing::Test {
protected:
    SaveSystem() {
        SharedUtils::EnableLogs = true;
        SaveData::Instance = std::make_unique<SaveData>();
    }

    std::filesystem::path File() const { return t.dataFolder() / "SavedGame.json"; }
    std::string Text() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Write(const std::string& text) const { std::ofstream(File(), std::ios::binary) << text; }
    Json Parsed() const { return Json::parse(Text()); }
    SaveData& Live() const { return *SaveData::Instance.Get(); }

    // A save with some progress, written by the system itself.
    void SaveSomeProgress() const {
        Live().Level = 4;
        Live().Coins = 250;
        Live().PlayersData = {PlayerData(true), PlayerData(false), PlayerData(true)};
        Live().TesselAdsConditionalCounter = 3;
        Lumo_SaveSystem::SaveProgress();
    }
    // A new run: a fresh record, then the load of start-up.
    void LoadAsAtStartUp() const {
        SaveData::Instance = std::make_unique<SaveData>();
        Lumo_SaveSystem::LoadProgress();
    }

    engine::testkit::TestWorld t;
};

bool IsLowerHex64(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

TEST_F(SaveSystem, FirstRunWritesTheDefaultRecordWithItsDigest) {
    ASSERT_FALSE(std::filesystem::exists(File()));
    Lumo_SaveSystem::LoadProgress();

    ASSERT_TRUE(std::filesystem::exists(File()));
    const Json file = Parsed();
    std::vector<std::string> members;
    for (const auto& [key, value] : file.items()) {
        members.push_back(key);
    }
    EXPECT_EQ(members, (std::vector<std::string>{"MusicVolume", "SFXVolume", "Level", "Coins", "PlayersData",
                                                 "TesselAdsCounter", "TesselAdsConditionalCounter",
                                                 "hashOfSaveData"}));
    EXPECT_EQ(file["MusicVolume"], 1.0);
    EXPECT_EQ(file["SFXVolume"], 1.0);
    EXPECT_EQ(file["Level"], 1);
    EXPECT_EQ(file["Coins"], 0);
    EXPECT_EQ(file["PlayersData"], Json::array());
    EXPECT_EQ(file["TesselAdsCounter"], 0);
    EXPECT_EQ(file["TesselAdsConditionalCounter"], 0);
    const std::string digest = file["hashOfSaveData"];
    EXPECT_TRUE(IsLowerHex64(digest)) << digest;
    // The digest is of the hashed copy, written by the same pretty writer.
    EXPECT_EQ(digest, engine::Sha256Hex(Lumo_SaveSystem::SaveObjectJSON()));
    EXPECT_NE(Text().find("\n    \"Level\": 1,\n"), std::string::npos) << "pretty-printed:\n" << Text();

    const auto lines = gametest::LumoLines(t.logs());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Game save file successfully created at: " + File().string());
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 0);
}

TEST_F(SaveSystem, AnUntouchedSaveLoadsBack) {
    SaveSomeProgress();
    LoadAsAtStartUp();
    EXPECT_EQ(Live().Level, 4);
    EXPECT_EQ(Live().Coins, 250);
    ASSERT_EQ(Live().PlayersData.size(), 3u);
    EXPECT_FALSE(Live().PlayersData[1].isUnlocked);
    EXPECT_TRUE(Live().PlayersData[2].isUnlocked);
    EXPECT_EQ(Live().TesselAdsConditionalCounter, 3);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning), 0);
    EXPECT_EQ(gametest::LumoLines(t.logs()).back(),
              "Game save file successfully loaded from: " + File().string());
}

// What happens to a file changed behind the game's back, or broken by a crash elsewhere.
TEST_F(SaveSystem, ChangedAndBrokenFiles) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& text)> change;
        bool reset;
    };
    auto edit = [](std::function<void(Json&)> f) {
        return [f](const std::string& text) {
            Json j = Json::parse(text);
            f(j);
            return j.dump(4);
        };
    };
    const Case cases[] = {
        {"coins edited", edit([](Json& j) { j["Coins"] = 99999; }), true},
        {"player unlocked by hand", edit([](Json& j) { j["PlayersData"][1]["isUnlocked"] = true; }), true},
        {"music volume edited", edit([](Json& j) { j["MusicVolume"] = 0.25; }), false},
        {"digest removed", edit([](Json& j) { j.erase("hashOfSaveData"); }), true},
        {"digest in capitals", edit([](Json& j) {
             std::string d = j["hashOfSaveData"];
             for (char& c : d) {
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             }
             j["hashOfSaveData"] = d;
         }),
         true},
        {"truncated", [](const std::string& text) { return text.substr(0, text.size() / 2); }, true},
        {"zero-length", [](const std::string&) { return std::string(); }, true},
        {"binary garbage", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11); },
         true},
        {"not an object", [](const std::string&) { return std::string("[1, 2, 3]"); }, true},
        {"a member of the wrong type", edit([](Json& j) { j["Level"] = "four"; }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.logs().Clear();
        SaveSomeProgress();
        Write(c.change(Text()));
        LoadAsAtStartUp();

        EXPECT_EQ(t.logs().Count(LogLevel::Warning, kResetWarning), c.reset ? 1 : 0);
        EXPECT_EQ(Live().Level, c.reset ? 1 : 4);
        EXPECT_EQ(Live().Coins, c.reset ? 0 : 250);
        EXPECT_EQ(Live().PlayersData.size(), c.reset ? 0u : 3u);
        EXPECT_EQ(Live().MusicVolume,
                  c.reset ? 1.0f : (std::string(c.name) == "music volume edited" ? 0.25f : 1.0f));
        // Either way the file is a valid save of the record now in memory.
        const Json file = Parsed();
        EXPECT_EQ(file["Coins"], Live().Coins);
        EXPECT_EQ(file["hashOfSaveData"], engine::Sha256Hex(Lumo_SaveSystem::SaveObjectJSON()));
        EXPECT_EQ(gametest::LumoLines(t.logs()).back(),
                  "Game save file successfully loaded from: " + File().string());
    }
}

TEST_F(SaveSystem, AFileWithoutTheCrossPromotionCounterLoadsWithItAtZero) {
    SaveSomeProgress(); // TesselAdsCounter is 0, so the digest was computed with 0
    Json file = Parsed();
    file.erase("TesselAdsCounter");
    Write(file.dump(4));
    SaveData::Instance = std::make_unique<SaveData>();
    SaveData::Instance.Get()->TesselAdsCounter = 0;
    Lumo_SaveSystem::LoadProgress();
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, kResetWarning), 0);
    EXPECT_EQ(Live().Coins, 250);
    EXPECT_EQ(Live().TesselAdsCounter, 0);
}

TEST_F(SaveSystem, VolumesAreNotPartOfTheDigest) {
    Live().Coins = 10;
    Live().MusicVolume = 0.3f;
    Live().SFXVolume = 0.0f;
    Lumo_SaveSystem::SaveProgress();
    const std::string first = Parsed()["hashOfSaveData"];
    EXPECT_EQ(Parsed()["MusicVolume"], 0.3) << "the file keeps the live volumes";

    Live().MusicVolume = 0.9f;
    Live().SFXVolume = 0.5f;
    Lumo_SaveSystem::SaveProgress();
    EXPECT_EQ(Parsed()["hashOfSaveData"], first);

    Live().Coins = 11;
    Lumo_SaveSystem::SaveProgress();
    EXPECT_NE(Parsed()["hashOfSaveData"], first);
}

TEST_F(SaveSystem, KillingTheProcessDuringASaveLeavesThePreviousSaveLoadable) {
    SaveSomeProgress();
    const std::string before = Text();

    Live().Coins = 777;
    // The child dies after the temporary file is complete and flushed, before the rename.
    EXPECT_EXIT(
        {
            engine::testhooks::afterTempWritten = [](const std::filesystem::path&) { ::_exit(3); };
            Lumo_SaveSystem::SaveProgress();
        },
        ::testing::ExitedWithCode(3), "");

    EXPECT_EQ(Text(), before);
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(t.dataFolder())) {
        leftovers += entry.path().filename().string().rfind("SavedGame.json.tmp-", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(leftovers, 1) << "the child got as far as the complete temporary file";

    LoadAsAtStartUp();
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, kResetWarning), 0);
    EXPECT_EQ(Live().Coins, 250);
}

TEST_F(SaveSystem, AFullDiskKeepsThePreviousFileAndSaysSo) {
    SaveSomeProgress();
    const std::string before = Text();
    // A file size limit makes the write of the temporary file fail the way a full disk does (also
    // for root); the signal it raises is ignored so that write() just reports the error.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Live().Coins = 1;
    Lumo_SaveSystem::SaveProgress();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(Text(), before);
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "Lumo_SaveSystem: the progress could not be saved"), 1);
    LoadAsAtStartUp();
    EXPECT_EQ(Live().Coins, 250);
}

TEST_F(SaveSystem, DeleteProgressRemovesTheFileAndToleratesItsAbsence) {
    Lumo_SaveSystem::SaveProgress();
    ASSERT_TRUE(std::filesystem::exists(File()));
    Lumo_SaveSystem::DeleteProgress();
    EXPECT_FALSE(std::filesystem::exists(File()));
    Lumo_SaveSystem::DeleteProgress();
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST(SaveData, TheHashedCopyTakesTheLiveRecordsProgressAndDefaultVolumes) {
    engine::testkit::TestWorld t;
    SaveData::Instance = std::make_unique<SaveData>();
    SaveData& live = *SaveData::Instance.Get();
    live.MusicVolume = 0.2f;
    live.Level = 3;
    live.Coins = 40;
    live.PlayersData = {PlayerData(true)};
    live.TesselAdsCounter = 5;
    live.TesselAdsConditionalCounter = 6;
    live.hashOfSaveData = "old";
    // Called on another record, it still copies the live one.
    const SaveData copy = SaveData().SaveObjectCreator();
    EXPECT_EQ(copy.MusicVolume, 1.0f);
    EXPECT_EQ(copy.SFXVolume, 1.0f);
    EXPECT_EQ(copy.Level, 3);
    EXPECT_EQ(copy.Coins, 40);
    ASSERT_EQ(copy.PlayersData.size(), 1u);
    EXPECT_EQ(copy.TesselAdsCounter, 5);
    EXPECT_EQ(copy.TesselAdsConditionalCounter, 6);
    EXPECT_EQ(copy.hashOfSaveData, "");
}
