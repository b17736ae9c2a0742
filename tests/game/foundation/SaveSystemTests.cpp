#include <algorithm>
#include <cerrno>
#include <cmath>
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
#include <sys/stat.h>
#include <unistd.h>

#include "engine/digest/Sha256Hex.h"
#include "engine/testing/TestWorld.h"
#include "engine/util/AtomicFile.h"
#include "engine/util/BoundedFile.h"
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
    SaveLoadResult LoadAsAtStartUp() const {
        SaveData::Instance = std::make_unique<SaveData>();
        return Lumo_SaveSystem::LoadProgress();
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
        // A reset is no successful load: the line says so only when the file's progress is in use.
        const auto lines = gametest::LumoLines(t.logs());
        const std::string loaded = "Game save file successfully loaded from: " + File().string();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), loaded), c.reset ? 0 : 1);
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

    // The next start-up removes the leftover and loads the previous save.
    EXPECT_EQ(LoadAsAtStartUp(), SaveLoadResult::Loaded);
    EXPECT_EQ(t.logs().Count(LogLevel::Warning, kResetWarning), 0);
    EXPECT_EQ(Live().Coins, 250);
    for (const auto& entry : std::filesystem::directory_iterator(t.dataFolder())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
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
    const bool saved = Lumo_SaveSystem::SaveProgress();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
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

namespace {

// An errno for the save reader to fail with (0: no fault), standing in for EIO or EMFILE.
int injectedReadFault = 0;
int InjectedFault(const std::filesystem::path&) {
    return injectedReadFault;
}

class SaveSystemFaults : public SaveSystem {
protected:
    SaveSystemFaults() { engine::testhooks::boundedReadFault = InjectedFault; }
    ~SaveSystemFaults() override {
        engine::testhooks::boundedReadFault = nullptr;
        injectedReadFault = 0;
    }
    int Warnings(std::string_view fragment) { return t.logs().Count(LogLevel::Warning, fragment); }
    bool IsValidSaveWithCoins(int coins) const {
        if (!std::filesystem::is_regular_file(File())) {
            return false;
        }
        const Json file = Parsed();
        return file["Coins"] == coins;
    }
};

} // namespace

TEST_F(SaveSystemFaults, NonFiniteVolumesBecomeDefaultsAndTheProgressStays) {
    struct Case {
        const char* name;
        const char* member;
        double value;
    };
    const Case cases[] = {
        {"music volume beyond float", "MusicVolume", 1e39},
        {"sound volume beyond float, negative", "SFXVolume", -1e39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.logs().Clear();
        SaveSomeProgress();
        Json file = Parsed();
        file[c.member] = c.value;
        Write(file.dump(4));

        LoadAsAtStartUp();
        EXPECT_EQ(Live().MusicVolume, 1.0f);
        EXPECT_EQ(Live().SFXVolume, 1.0f);
        EXPECT_EQ(Warnings(std::string(c.member) + " in the save file is not a finite number"), 1);
        // The splash saves right away; the file it writes must load as it was, launch after launch.
        EXPECT_TRUE(Lumo_SaveSystem::SaveProgress());
        EXPECT_EQ(Parsed()[c.member], 1.0);
        for (int launch = 0; launch < 2; ++launch) {
            EXPECT_EQ(Lumo_SaveSystem::LoadProgress(), SaveLoadResult::Loaded);
            EXPECT_EQ(Live().Level, 4);
            EXPECT_EQ(Live().Coins, 250);
        }
        EXPECT_EQ(Warnings(kResetWarning), 0);
    }

    // A NaN reached by arithmetic is not written either.
    Live().SFXVolume = std::nanf("");
    EXPECT_TRUE(Lumo_SaveSystem::SaveProgress());
    EXPECT_EQ(Parsed()["SFXVolume"], 1.0);
    EXPECT_EQ(Warnings("SFXVolume to be saved is not a finite number"), 1);
}

TEST_F(SaveSystemFaults, AFailedWriteIsNotReportedAsSuccess) {
    // The data folder is a regular file: nothing can be created in it (also for root).
    std::filesystem::remove_all(t.dataFolder());
    std::ofstream(t.dataFolder()) << "not a folder";

    EXPECT_EQ(Lumo_SaveSystem::LoadProgress(), SaveLoadResult::CreateFailed);
    EXPECT_FALSE(Lumo_SaveSystem::SaveProgress());
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "Lumo_SaveSystem: the progress could not be saved"), 2);
    EXPECT_TRUE(gametest::LumoLines(t.logs()).empty()) << "no line claims a file was created";
    EXPECT_EQ(Live().Level, 1);
}

// Files that cannot be read whole are no evidence of tampering: the progress on disk is kept.
TEST_F(SaveSystemFaults, AFileThatCannotBeReadIsLeftAloneUntilASecondReadFailsTheSameWay) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make; // in place of the save just written
        const char* reason;
        bool replaceable; // a folder is never removed to make room for a save
    };
    const Case cases[] = {
        {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is a FIFO", true},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
         "is a folder", false},
        {"a link to /dev/zero",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "is a device", true},
        {"far too large",
         [](const std::filesystem::path& p) {
             std::ofstream(p) << "{}";
             std::filesystem::resize_file(p, 64u << 20);
         },
         "is larger than", true},
        {"an I/O error", nullptr, "Input/output error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.logs().Clear();
        injectedReadFault = 0;
        std::filesystem::remove_all(File());
        SaveSomeProgress();
        const std::string before = Text();
        if (c.make) {
            std::filesystem::remove(File());
            c.make(File());
        } else {
            injectedReadFault = EIO;
        }
        const auto kind = std::filesystem::symlink_status(File()).type();

        EXPECT_EQ(LoadAsAtStartUp(), SaveLoadResult::Unreadable);
        EXPECT_EQ(Live().Level, 1);
        EXPECT_EQ(Live().Coins, 0);
        EXPECT_EQ(Warnings(kResetWarning), 0);
        EXPECT_EQ(Warnings("Lumo_SaveSystem: the save file could not be read"), 1);
        EXPECT_EQ(Warnings(c.reason), 1);
        EXPECT_TRUE(gametest::LumoLines(t.logs()).empty());

        // No progress yet (what the splash and the ads change is none): the file stays as it is.
        Live().MusicVolume = 0.5f;
        Live().PlayersData = {PlayerData(true), PlayerData(false)};
        Live().TesselAdsConditionalCounter = 2;
        EXPECT_FALSE(Lumo_SaveSystem::SaveProgress());
        EXPECT_EQ(std::filesystem::symlink_status(File()).type(), kind);
        if (!c.make) {
            EXPECT_EQ(Text(), before);
        }

        // Progress, and the second read fails the same way: this run's progress is saved.
        Live().Coins = 5;
        EXPECT_EQ(Lumo_SaveSystem::SaveProgress(), c.replaceable);
        injectedReadFault = 0;
        if (!c.replaceable) {
            EXPECT_EQ(t.logs().Count(LogLevel::Error, "Lumo_SaveSystem: the progress could not be saved"), 1);
            EXPECT_TRUE(std::filesystem::is_directory(File()));
            continue;
        }
        EXPECT_TRUE(IsValidSaveWithCoins(5));
        EXPECT_EQ(Lumo_SaveSystem::LoadProgress(), SaveLoadResult::Loaded);
        EXPECT_EQ(Live().Coins, 5);
    }
}

TEST_F(SaveSystemFaults, AFailureThatChangesOrPassesKeepsTheFile) {
    SaveSomeProgress();
    const std::string before = Text();

    injectedReadFault = EIO;
    EXPECT_EQ(LoadAsAtStartUp(), SaveLoadResult::Unreadable);
    // The second read fails otherwise: still kept; the next attempt compares with the new failure.
    injectedReadFault = EMFILE;
    Live().Coins = 7;
    EXPECT_FALSE(Lumo_SaveSystem::SaveProgress());
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(Warnings("now because"), 1);

    // The file reads again: its progress comes back, and nothing on disk is lost.
    injectedReadFault = 0;
    Live().MusicVolume = 0.25f;
    EXPECT_TRUE(Lumo_SaveSystem::SaveProgress());
    EXPECT_EQ(Live().Level, 4);
    EXPECT_EQ(Live().Coins, 250);
    EXPECT_EQ(Live().MusicVolume, 0.25f) << "the volume set in this run stays";
    EXPECT_TRUE(IsValidSaveWithCoins(250));
    EXPECT_EQ(LoadAsAtStartUp(), SaveLoadResult::Loaded);
    EXPECT_EQ(Live().Coins, 250);
    EXPECT_EQ(Warnings(kResetWarning), 0);
}

// The first file of a new game holds only the defaults, which the next start would write again: it
// is replaced atomically without waiting for the disk. Every save of the record after it is durable
// (file and folder flushed before SaveProgress returns).
TEST_F(SaveSystem, OnlyTheFirstFileOfDefaultsSkipsTheFlushToDisk) {
    std::vector<std::filesystem::path> flushed;
    engine::testhooks::afterFlush = [&flushed](const std::filesystem::path& what) {
        flushed.push_back(what);
    };
    ASSERT_EQ(Lumo_SaveSystem::LoadProgress(), SaveLoadResult::Created);
    EXPECT_TRUE(std::filesystem::exists(File()));
    EXPECT_TRUE(flushed.empty());
    Live().Coins = 40;
    ASSERT_TRUE(Lumo_SaveSystem::SaveProgress());
    engine::testhooks::afterFlush = nullptr;
    ASSERT_EQ(flushed.size(), 2u);
    EXPECT_NE(flushed[0].filename().string().find("SavedGame.json.tmp-"), std::string::npos) << flushed[0];
    EXPECT_EQ(flushed[1], t.dataFolder());
    EXPECT_EQ(Parsed()["Coins"], 40);
}
