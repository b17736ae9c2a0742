/*
 * Runs the shipped splash scene from start to finish: it loads or creates the save, brings the
 * player records up to the configured number, applies the saved volumes, saves, plays the jingle,
 * waits and fades to the next scene. The fixture rewrites the scene's wait time and puts an empty
 * main menu behind it. Tests that need a past run write a save file first and then clear the
 * record in memory, so the splash has to read it from disk. A write recorder shows how often, and
 * at which point, the file is saved.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/data/Json.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/RawImage.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/sceneflow/FadeSystem.h"
#include "game/sceneflow/Lumo_SFXController.h"
#include "tests/game/sceneflow/SceneflowFixtures.h"
#include "tests/game/support/GameTestSupport.h"

using engine::LogLevel;

namespace {

// The shipped splash scene (with its sound controller and notification manager) before an empty
// main menu.
class Splash : public ::testing::Test {
protected:
    // The wait is written into the scene, so the timing test holds whatever the shipped scene
    // says. As in any test here, the content must be complete before the world is made from it.
    explicit Splash(float waitTime = 3.0f) {
        engine::JsonValue scene = sceneflowtest::ShippedScene("SplashScreen");
        sceneflowtest::SetField(scene, "Lumo_SplashScreen", "WaitTime", waitTime);
        content.Scene("SplashScreen", sceneflowtest::Text(scene));
        content.EmptyScene("MainMenu");
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
    }

    std::filesystem::path SaveFile() const { return t->dataFolder() / "SavedGame.json"; }
    SaveData FileContent() const {
        const auto text = engine::ReadFile(SaveFile());
        EXPECT_TRUE(text.has_value());
        // A missing file is reported by the EXPECT above and then read as an empty object, so the
        // caller gets a default record instead of an exception.
        return engine::Json::FromJson<SaveData>(text.value_or("{}"));
    }
    static std::vector<bool> Flags(const std::vector<PlayerData>& players) {
        std::vector<bool> flags;
        for (const PlayerData& p : players) {
            flags.push_back(p.isUnlocked);
        }
        return flags;
    }
    // A save file of an earlier run, written by the save system itself (so its digest holds).
    void EarlierRun(const std::vector<bool>& players, float sfxVolume = 1.0f) const {
        // The save goes to the data folder of the world in use, so a test that makes its own world
        // must do so before calling this. Level 3 is a marker: a first launch gives 1, so a 3
        // found later proves that the file was loaded.
        SaveData::Instance = std::make_unique<SaveData>();
        for (bool unlocked : players) {
            SaveData::Instance.Get()->PlayersData.emplace_back(unlocked);
        }
        SaveData::Instance.Get()->SFXVolume = sfxVolume;
        SaveData::Instance.Get()->Level = 3;
        Lumo_SaveSystem::SaveProgress();
        SaveData::Instance = nullptr; // the new run starts without a record
    }
    void Boot() const { ASSERT_TRUE(engine::SceneManager::LoadSceneNow("SplashScreen")); }
    static std::string Active() { return engine::SceneManager::GetActiveScene().name(); }

    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
};

} // namespace

TEST_F(Splash, FirstLaunchCreatesTheSaveWithOneRecordPerPlayerOnlyTheFirstOpen) {
    ASSERT_FALSE(std::filesystem::exists(SaveFile()));
    // Installed before Boot so that the write which creates the file is counted as well.
    sceneflowtest::WriteRecorder writes(SaveFile());
    Boot();
    t->Step();
    EXPECT_EQ(writes.Count(), 2) << "created by the load, then written again with the players";
    const SaveData saved = FileContent();
    EXPECT_EQ(Flags(saved.PlayersData), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(saved.Level, 1);
    EXPECT_EQ(saved.Coins, 0);
    EXPECT_EQ(saved.hashOfSaveData.size(), 64u);
    // SessionStartScene becomes SplashScreen when the splash leaves, as the timing test checks;
    // after a single step it still has its earlier value.
    EXPECT_EQ(GameManager::Instance().SessionStartScene, Scenes::GamePlay) << "not left yet";
    EXPECT_EQ(engine::Application::targetFrameRate(), 60);
    EXPECT_EQ(t->logs().Count(LogLevel::Error), 0);
    EXPECT_EQ(t->logs().Count(LogLevel::Warning), 0);
}

TEST_F(Splash, TheSavedPlayerRecordsAreGrownToTheConfiguredNumberAndNeverShrunk) {
    struct Case {
        const char* name;
        std::vector<bool> before;
        int total;
        std::vector<bool> after;
    };
    // Growing appends locked records and leaves existing flags alone: {false, true} with 4 players
    // becomes {false, true, false, false}, with the first one still locked. The first player is
    // opened just when the list was empty and at least one player is configured, as in the last
    // case.
    const std::vector<Case> cases = {
        {"fewer records: locked ones appended, flags kept", {false, true}, 4, {false, true, false, false}},
        {"one record, three players", {true}, 3, {true, false, false}},
        {"as many records as players", {true, false, true}, 3, {true, false, true}},
        {"more records than players", {true, true, false, true, false}, 3, {true, true, false, true, false}},
        {"no players configured, no records", {}, 0, {}},
        {"no records, one player", {}, 1, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case brings its own data folder, so no case sees the save file of
        // the one before.
        engine::testkit::TestWorld own(content.Options());
        EarlierRun(c.before);
        LumoSettings::SetTotalPlayers(c.total);
        // Created after EarlierRun, whose own write would otherwise be counted; the single write
        // expected is the splash's.
        sceneflowtest::WriteRecorder writes(own.dataFolder() / "SavedGame.json");
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("SplashScreen"));
        own.Step();
        EXPECT_EQ(writes.Count(), 1) << "saved whether or not anything changed";
        EXPECT_EQ(Flags(SaveData::Instance.Get()->PlayersData), c.after);
        const auto text = engine::ReadFile(own.dataFolder() / "SavedGame.json");
        ASSERT_TRUE(text.has_value());
        const auto saved = engine::Json::FromJson<SaveData>(*text);
        EXPECT_EQ(Flags(saved.PlayersData), c.after);
        EXPECT_EQ(saved.Level, 3) << "the earlier progress was loaded, not reset";
        // This warning would mean that the digest did not match and the file was taken as altered.
        EXPECT_EQ(own.logs().Count(LogLevel::Warning, "Save file modification"), 0);
    }
}

TEST_F(Splash, ItLeavesForTheNextSceneAfterTheWaitInRealTimeEvenWhenTheGameIsStopped) {
    // With a time scale of 0 the scaled clock stands still, so the scene can change just when both
    // the wait and the fade run on real time.
    for (float timeScale : {1.0f, 0.0f}) {
        SCOPED_TRACE(timeScale);
        engine::testkit::TestWorld own(content.Options());
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("SplashScreen"));
        engine::Time::SetTimeScale(timeScale);
        // Stays negative if the main menu is never reached, which fails the lower bound below.
        double leftAt = -1.0;
        engine::SceneManager::activeSceneChanged().Add([&](engine::Scene, engine::Scene to) {
            if (to.name() == "MainMenu") {
                // Taken inside the event, at the moment of the change, so the measurement does not
                // depend on how long RunFor goes on afterwards.
                leftAt = engine::Time::realtimeSinceStartup();
            }
        });
        // 2.9 s stops just short of the 3 s wait; the further 1.5 s ends at 4.4 s, well past the
        // change expected at about 3.4 s.
        own.RunFor(2.9);
        EXPECT_EQ(Active(), "SplashScreen");
        // A listener on the fader is the sign that a fade has been requested.
        EXPECT_FALSE(FadeSystem::Instance()->OnSceneLoaded.Count() > 0) << "no fade before the wait is over";
        own.RunFor(1.5);
        EXPECT_EQ(Active(), "MainMenu");
        EXPECT_EQ(GameManager::Instance().SessionStartScene, Scenes::SplashScreen);
        // The wait (3 s) and the fader's fade-out (0.4 s) come before the change, nothing else.
        EXPECT_GE(leftAt, 3.0 + 0.4);
        // The extra 0.1 s is six frames at 60 fps, room for rounding to whole frames but not for
        // another delay.
        EXPECT_LT(leftAt, 3.0 + 0.4 + 0.1);
        EXPECT_EQ(own.logs().Count(LogLevel::Error), 0);
    }
}

TEST_F(Splash, TheJinglePlaysOnlyOnceTheSavedVolumesAreInTheMixer) {
    // The volume of -30 differs from the default argument of 1 and from the 0 that the mixer ships
    // with, so seeing it in the mixer means it came from the file.
    EarlierRun({true}, -30.0f);
    struct AtWrite {
        bool jinglePlaying;
        float sfxVolume;
    };
    std::vector<AtWrite> atWrites;
    // The callback runs in the middle of the splash's save and takes a snapshot of mixer and
    // effects source there. That fixes the order of steps within one frame, which a check after
    // Step could not tell apart.
    sceneflowtest::WriteRecorder writes(SaveFile(), [&] {
        Lumo_SFXController* sfx = Lumo_SFXController::Instance();
        float value = 0.0f;
        sfx->SoundMixer->GetFloat("SFXVolume", value);
        atWrites.push_back({sfx->SFXAudioSource->isPlaying(), value});
    });
    Boot();
    t->Step();
    // The splash saves after applying the volumes and before it plays the jingle.
    ASSERT_EQ(atWrites.size(), 1u);
    EXPECT_EQ(atWrites[0].sfxVolume, -30.0f);
    EXPECT_FALSE(atWrites[0].jinglePlaying);
    // By the end of the same step the jingle has started, so it began after the save.
    engine::AudioSource& effects = *Lumo_SFXController::Instance()->SFXAudioSource;
    EXPECT_TRUE(effects.isPlaying());
    EXPECT_EQ(effects.clip->resourcePath, "Quorvane/Sounds/Jingle");
}

TEST_F(Splash, TheSceneShowsTheBrandsLogo) {
    // No step is needed here: the logo is in place when the load returns, while the tests of the
    // save file step once before they look.
    Boot();
    engine::GameObject* logo = engine::GameObject::Find("SplashCanvas/BrandLogo");
    ASSERT_NE(logo, nullptr);
    const engine::RawImage* image = logo->GetComponent<engine::RawImage>();
    ASSERT_TRUE(image->texture);
    EXPECT_EQ(image->texture->resourcePath,
              "Quorvane/BrandLogo/" + std::string(engine::EnumToString(LumoSettings::GetBrand())));
    EXPECT_EQ(image->texture->width(), 512);
    EXPECT_TRUE(image->enabled());
}

TEST_F(Splash, WithoutTheNextSceneTheEngineNamesIt) {
    engine::JsonValue scene = sceneflowtest::ShippedScene("SplashScreen");
    sceneflowtest::SetField(scene, "Lumo_SplashScreen", "WaitTime", 0.0f);
    sceneflowtest::SetField(scene, "Lumo_SplashScreen", "NextScene", "LevelSelection");
    // Replaces the scene that the fixture wrote under the same name. The new world is made
    // afterwards from the changed content, which holds no LevelSelection scene.
    content.Scene("SplashScreen", sceneflowtest::Text(scene));
    engine::testkit::TestWorld own(content.Options());
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("SplashScreen"));
    // With no wait, 1 s is ample for the 0.4 s fade-out and the failed load. The splash must then
    // still be the active scene, with one error that names the missing scene.
    own.RunFor(1.0);
    EXPECT_EQ(Active(), "SplashScreen");
    EXPECT_EQ(own.logs().Count(LogLevel::Error, "LevelSelection"), 1);
}
