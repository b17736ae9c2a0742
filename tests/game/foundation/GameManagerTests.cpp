/*
 * Checks how the GameManager session is built on first access, loads the save, runs the subscribed
 * screens and hands gameplay results to the scene's controller. The Session fixture writes scenes,
 * prefabs and a service list to a scratch folder, then opens a test world on it; the session comes
 * into being when a test first calls GameManager::Instance. The small components here write down
 * what reaches them, the services in woke and the others in lists, and tests check those records.
 * Objective and loss reports need a tagged controller and InitializeGC first; without them the
 * manager just warns.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/IGameController.h"
#include "game/foundation/ISoundController.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SaveData.h"
#include "game/foundation/SharedUtils.h"
#include "tests/game/support/GameTestSupport.h"

using engine::GameObject;
using engine::LogLevel;

namespace {

// A game controller that records what the session object forwards to it.
class RecordingController final : public engine::Behaviour, public IGameController {
public:
    // Holds the reason indexes in call order. The class does not empty it, so a test with several
    // cases clears it between them.
    std::vector<int> levelChecks;
    std::vector<std::pair<int, bool>> switches;
    void CheckLevelStatus(int reasonIndex) override { levelChecks.push_back(reasonIndex); }
    void SwitchPlayer(int index, bool active) override { switches.emplace_back(index, active); }
};

// A screen that subscribes its step, as every screen controller does, and removes it inside.
class Screen final : public engine::Behaviour {
public:
    // Points at a list the test owns; it must be set before the event fires, because the callback
    // uses it unchecked.
    std::vector<std::string>* journal = nullptr;
    std::string label;
    bool unsubscribe = true;
    void Subscribe() { GameManager::Instance().OnGameInitialized.Add(this, &Screen::InitializeController); }
    void InitializeController() {
        journal->push_back(label);
        if (unsubscribe) {
            // Removal takes place while the event is still calling its subscribers, so the event
            // has to survive a change to its own list without skipping the next one.
            GameManager::Instance().OnGameInitialized.Remove(this, &Screen::InitializeController);
        }
    }
};

// What the stand-in services saw as they woke: "<type> <orientation> <project id>".
engine::WorldStatic<std::vector<std::string>> woke{};

// Stand-ins of the higher layers' persistent services, registered by name as theirs are.
template <class Self> class StandInService : public engine::Behaviour {
protected:
    void Awake() override {
        // A second instance of the same service fails to claim the slot and leaves no entry, so
        // woke counts accepted services, not objects. The orientation and id are read here, at
        // wake time, to show that the shared values were already filled in.
        if (!singleton.Claim(static_cast<Self&>(*this))) {
            return;
        }
        woke.Get().push_back(std::string(TypeName()) + " " +
                             std::string(engine::EnumToString(SharedUtils::GameOrientation.Get())) + " " +
                             std::to_string(SharedUtils::GetProjectId()));
    }
    // One slot for each Self, since every template instance has its own static; the fader and the
    // ads service do not compete.
    static inline engine::PersistentSingleton<Self> singleton;
};
class StandInFader final : public StandInService<StandInFader> {};
class StandInAds final : public StandInService<StandInAds> {};
ENGINE_REGISTER_COMPONENT(StandInFader)
ENGINE_REGISTER_COMPONENT(StandInAds)

constexpr const char* kServices = R"({ "persistentServices": [
    { "name": "FadeSystem", "component": "StandInFader", "prefab": "Test/Fader" },
    { "name": "Sound", "component": "NotInThisProgram", "prefab": "Test/Sound", "onlyIfAbsent": true },
    { "name": "Quenta", "component": "StandInAds", "prefab": "Test/Ads", "onlyIfAbsent": true } ] })";

int CountNamed(const std::string& name) {
    int count = 0;
    for (GameObject* go : engine::AllActiveObjects(true)) {
        count += go->name == name ? 1 : 0;
    }
    return count;
}

class Session : public ::testing::Test {
protected:
    // The files have to exist before the world is opened on them. The prefabs name their objects
    // Fader and Ads, while the tests look for FadeSystem and Quenta: a created service takes its
    // name from the list. The load is checked with EXPECT, because ASSERT returns from the
    // function and cannot be used in a constructor.
    Session() {
        content.EmptyScene("First");
        content.EmptyScene("Second");
        content.File("project.json", kServices);
        content.File(
            "Resources/Test/Fader.prefab.json",
            R"({ "objects": [ { "id": "f", "name": "Fader", "components": [ { "type": "StandInFader" } ] } ] })");
        content.File(
            "Resources/Test/Ads.prefab.json",
            R"({ "objects": [ { "id": "a", "name": "Ads", "components": [ { "type": "StandInAds" } ] } ] })");
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("First"));
    }

    RecordingController* AddController() {
        GameObject* go = GameObject::Create("GameController");
        // The tag has to be set before InitializeGC, which finds the controller by it.
        go->tag = "GameController";
        auto* controller = go->AddComponent<RecordingController>();
        GameManager::Instance().InitializeGC();
        return controller;
    }

    std::filesystem::path SaveFile() const { return t->dataFolder() / "SavedGame.json"; }

    // Declared before the world, so the folder is still there while the world is being destroyed.
    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
};

} // namespace

TEST_F(Session, FirstAccessBuildsTheSessionWithItsPersistentServices) {
    GameManager& gm = GameManager::Instance();
    EXPECT_EQ(&gm, &GameManager::Instance());
    EXPECT_EQ(gm.CurrentLevel, 1);
    EXPECT_EQ(gm.CurrentPlayer, 1);
    EXPECT_EQ(gm.Objectives, 1);
    EXPECT_TRUE(gm.FirstLaunch);
    EXPECT_EQ(gm.SessionStartScene, Scenes::GamePlay);
    EXPECT_EQ(gm.NextSceneToLoad, Scenes::SplashScreen);
    EXPECT_EQ(gm.CurrentGameMode, GameMode::LevelMode);
    EXPECT_EQ(gm.CurrentGameState, GameState::None);

    // In the project file's order, each set up with SharedUtils already refreshed from the settings.
    const std::string shared =
        std::string(engine::EnumToString(LumoSettings::Instance().ProjectOrientation)) + " " +
        std::to_string(LumoSettings::GetProjectID());
    // The list has three entries but two names are expected: the sound entry's component is not
    // registered. Equal orientation and id in each text prove that SharedUtils was refreshed
    // before the first service woke.
    EXPECT_EQ(woke.Get(), (std::vector<std::string>{"StandInFader " + shared, "StandInAds " + shared}));
    EXPECT_EQ(SharedUtils::GetProjectId(), 1001);
    EXPECT_EQ(CountNamed("FadeSystem"), 1);
    EXPECT_EQ(CountNamed("Quenta"), 1);
    EXPECT_EQ(CountNamed("Sound"), 0) << "its layer is not in this program";
    EXPECT_EQ(t->logs().Count(LogLevel::Info, "\"Sound\" is not created: its component NotInThisProgram"), 1);
    EXPECT_FALSE(SaveData::Instance.Get()) << "the save waits for InitializeGame";
    EXPECT_EQ(t->logs().Count(LogLevel::Error), 0);
    EXPECT_EQ(t->logs().Count(LogLevel::Warning), 0);

    // Both survive scene loads; a later access creates nothing more.
    engine::SceneManager::LoadScene("Second");
    // LoadScene takes effect during the step, unlike LoadSceneNow, so the active scene is checked
    // before the counts.
    t->Step();
    ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), "Second");
    GameManager::Instance();
    EXPECT_EQ(CountNamed("FadeSystem"), 1);
    EXPECT_EQ(CountNamed("Quenta"), 1);
    EXPECT_EQ(woke.Get().size(), 2u);
}

// The existing object is called Ads, not Quenta, so onlyIfAbsent must look for the component and
// not the name. The fader has no such setting and is created as before.
TEST_F(Session, AMediationControllerAlreadyInTheScenesIsKept) {
    GameObject* existing = GameObject::Create("Ads");
    existing->SetActive(false); // not even awake yet: it still counts
    existing->AddComponent<StandInAds>();
    GameManager::Instance();
    EXPECT_EQ(CountNamed("Quenta"), 0);
    EXPECT_EQ(CountNamed("FadeSystem"), 1);
}

TEST_F(Session, ABrokenServiceListIsAnEngineErrorAndNoProjectFileMeansNoServices) {
    struct Case {
        const char* projectFile; // null: none
        // Compared twice, with the total and with the messages containing says; equal numbers mean
        // that the one error is the expected one.
        int errors;
        const char* says;
    };
    const Case cases[] = {
        {nullptr, 0, ""},
        {R"({ "firstScene": "First" })", 1, "lists no \"persistentServices\""},
        {R"({ "persistentServices": 3 })", 1, "project.json"},
        {R"({ "persistentServices": [ { "name": "F", "component": "StandInFader", "prefab": "Test/None" } ] })",
         1, "the prefab \"Test/None\" of \"F\" is missing or has no StandInFader"},
        {R"({ "persistentServices": [ { "name": "F", "component": "StandInFader", "prefab": "Test/Ads" } ] })",
         1, "has no StandInFader on its root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectFile != nullptr ? c.projectFile : "no project file");
        gametest::ScratchContent own(false);
        own.EmptyScene("First");
        own.File(
            "Resources/Test/Ads.prefab.json",
            R"({ "objects": [ { "id": "a", "name": "Ads", "components": [ { "type": "StandInAds" } ] } ] })");
        if (c.projectFile != nullptr) {
            own.File("project.json", c.projectFile);
        }
        // Each case gets a world of its own, and Instance builds the session anew in it. One
        // session shared by the cases would read just the first project file.
        engine::testkit::TestWorld world(own.Options());
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("First"));
        GameManager::Instance();
        EXPECT_EQ(world.logs().Count(LogLevel::Error), c.errors);
        EXPECT_EQ(world.logs().Count(LogLevel::Error, c.says), c.errors);
        EXPECT_TRUE(woke.Get().empty()) << "nothing was created";
    }
}

TEST_F(Session, InitializeGameLoadsTheSaveOnceAndRunsEachScreenOnce) {
    std::vector<std::string> journal;
    GameObject* first = GameObject::Create("Splash");
    auto* splash = first->AddComponent<Screen>();
    splash->journal = &journal;
    splash->label = "splash";
    splash->Subscribe();
    GameManager::Instance().InitializeGame();
    EXPECT_EQ(journal, std::vector<std::string>{"splash"});
    ASSERT_TRUE(SaveData::Instance.Get());
    ASSERT_TRUE(std::filesystem::exists(SaveFile()));
    SaveData* record = SaveData::Instance.Get().get();

    engine::SceneManager::LoadScene("Second");
    t->Step();
    // A file that a second load would reset (and say so).
    std::ofstream(SaveFile()) << "{ \"Coins\": 5 }";
    t->logs().Clear();

    GameObject* second = GameObject::Create("Menu");
    auto* menu = second->AddComponent<Screen>();
    menu->journal = &journal;
    menu->label = "menu";
    menu->Subscribe();
    // The menu removes itself during the first call, so the second finds no subscriber and adds
    // nothing to the journal.
    GameManager::Instance().InitializeGame();
    GameManager::Instance().InitializeGame();
    EXPECT_EQ(journal, (std::vector<std::string>{"splash", "menu"}));
    EXPECT_EQ(SaveData::Instance.Get().get(), record) << "the file is not read again";
    EXPECT_EQ(t->logs().Count(LogLevel::Warning), 0);
}

TEST_F(Session, SubscribersRunInTheOrderTheySubscribed) {
    std::vector<std::string> journal;
    std::vector<Screen*> screens;
    for (const char* label : {"a", "b", "c"}) {
        auto* s = GameObject::Create(label)->AddComponent<Screen>();
        s->journal = &journal;
        s->label = label;
        // b stays subscribed: the first run gives a, b, c and the second b alone. That b and c run
        // at all shows that a's removal of itself did not disturb the round.
        s->unsubscribe = std::string(label) != "b";
        s->Subscribe();
    }
    GameManager::Instance().InitializeGame();
    GameManager::Instance().InitializeGame();
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c", "b"}));
}

TEST_F(Session, ObjectiveCompleteCountsDownAndAsksTheController) {
    struct Case {
        int objectives;
        int after;
        std::vector<int> checks;
    };
    // From 2 the count falls to 1, from 1 to 0; at 0 it stays there but the controller is still
    // asked. Below zero nothing happens at all. The check is made on every accepted report with
    // index 0, not just on the last objective.
    const Case cases[] = {{2, 1, {0}}, {1, 0, {0}}, {0, 0, {0}}, {-1, -1, {}}};
    RecordingController* controller = AddController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectives);
        controller->levelChecks.clear();
        GameManager::Instance().Objectives = c.objectives;
        GameManager::Instance().ObjectiveComplete();
        EXPECT_EQ(GameManager::Instance().Objectives, c.after);
        EXPECT_EQ(controller->levelChecks, c.checks);
    }
    EXPECT_EQ(t->logs().Count(LogLevel::Warning), 0);
}

TEST_F(Session, ASecondLossOnlyWarns) {
    RecordingController* controller = AddController();
    GameManager::Instance().GameLoose(2);
    GameManager::Instance().GameLoose(0);
    EXPECT_EQ(controller->levelChecks, std::vector<int>{2});
    EXPECT_EQ(GameManager::Instance().CurrentGameState, GameState::GameLoose);
    EXPECT_EQ(t->logs().Count(LogLevel::Warning, "Game loose is being called multiple times !"), 1);
    SharedUtils::EnableLogs = false;
    GameManager::Instance().GameLoose(1);
    EXPECT_EQ(t->logs().Count(LogLevel::Warning, "Game loose is being called multiple times !"), 2)
        << "an engine warning, whatever the log switch";
}

TEST_F(Session, SwitchPlayerAndTimerStates) {
    RecordingController* controller = AddController();
    GameManager::Instance().SwitchPlayer(2, false);
    EXPECT_EQ(controller->switches, (std::vector<std::pair<int, bool>>{{2, false}}));
    GameManager::Instance().PauseTimer();
    EXPECT_EQ(GameManager::Instance().CurrentGameState, GameState::GamePaused);
    // Resuming has a state of its own; it does not go back to the one before the pause.
    GameManager::Instance().ResumeTimer();
    EXPECT_EQ(GameManager::Instance().CurrentGameState, GameState::GameResumed);
}

TEST_F(Session, GameplayReportsWithoutAGameplaySceneWarnAndChangeNothing) {
    GameManager& gm = GameManager::Instance();
    gm.Objectives = 3;
    gm.ObjectiveComplete();
    gm.GameLoose(1);
    gm.SwitchPlayer(1, true);
    EXPECT_EQ(gm.Objectives, 3);
    EXPECT_EQ(gm.CurrentGameState, GameState::None);
    EXPECT_EQ(t->logs().Count(LogLevel::Warning, "no gameplay scene is loaded"), 3);

    // A controller of an unloaded gameplay scene is gone too.
    RecordingController* controller = AddController();
    gm.ObjectiveComplete();
    EXPECT_EQ(controller->levelChecks.size(), 1u);
    // The manager must notice that its controller went with the scene. The completion before took
    // the count from 3 to 2; this one is refused, so it stays 2 and the warnings rise to 4.
    engine::SceneManager::LoadScene("Second");
    t->Step();
    gm.ObjectiveComplete();
    EXPECT_EQ(gm.Objectives, 2);
    EXPECT_EQ(t->logs().Count(LogLevel::Warning, "no gameplay scene is loaded"), 4);
}

TEST_F(Session, InitializeGcWithoutATaggedControllerWarns) {
    GameManager::Instance().InitializeGC();
    EXPECT_EQ(t->logs().Count(LogLevel::Warning, "GameController"), 1);
}

namespace {
// A sound controller of a higher layer, as the session sees it.
class StandInSoundController final : public engine::Behaviour, public ISoundController {
public:
    std::vector<std::string> calls;
    void PlayMusicLoop(SoundType) override { calls.push_back("PlayMusicLoop"); }
    void CrossFadeMusicLoop(SoundType) override { calls.push_back("CrossFadeMusicLoop"); }
    void PauseMusicLoop() override {}
    void ResumMusicLoop() override {}
    void StopMusicLoop() override {}
    void PlaySingleSFX(SoundType) override { calls.push_back("PlaySingleSFX"); }
    void SetMusicVolume(float) override {}
    void SetSFXVolume(float) override {}
    void LoadDefaultVolumes() override {}
    void Initialize() override {}
    bool IsMenuMusicPlaying() const override { return false; }

protected:
    // Publishing in Awake ties availability to waking: a controller on an inactive object is not
    // offered yet.
    void Awake() override { ISoundController::Publish(*this); }
};
} // namespace

TEST_F(Session, SoundControllerAvailability) {
    EXPECT_FALSE(GameManager::IsSFXControllerAvailable());
    GameObject* holder = GameObject::Create("SFXController");
    // Made inactive before the component is added, so that Awake is put off until SetActive(true),
    // which runs it at once, without a step.
    holder->SetActive(false);
    auto* controller = holder->AddComponent<StandInSoundController>();
    EXPECT_FALSE(GameManager::IsSFXControllerAvailable()) << "not awake yet, not published";
    holder->SetActive(true);
    ASSERT_TRUE(GameManager::IsSFXControllerAvailable());
    EXPECT_EQ(ISoundController::Instance(), controller);
    // No step follows, so the check is on the lookup itself and not on the actual removal of the
    // object.
    GameObject::Destroy(holder);
    EXPECT_FALSE(GameManager::IsSFXControllerAvailable()) << "gone for lookups at once";
}
