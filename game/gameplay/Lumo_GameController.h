// Lumo_GameController: runs the gameplay scene. The scene holds every level, every playable
// character and vehicle, the survival level and the gameplay screen; the controller keeps the
// level in play (destroying the others), places and activates the players, leads the player through
// the level's objectives in order, runs the countdown, decides win or loss, pays the time-based
// rewards, saves, plays the end sequence (result panel, ad, analytics, now and then the store-review
// prompt), and answers the screen's buttons (pause, settings, brief, retry, next, back).
//
// Its object is tagged "GameController": GameManager finds it there and forwards objective and
// loss reports to CheckLevelStatus. Once the end sequence has started the level is settled: later
// reports, resumes and closes leave it alone, and leaving the level stops every routine of the
// controller, the countdown included.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"
#include "game/foundation/IGameController.h"
#include "game/gameplay/LevelData.h"

class Lumo_GameController final : public engine::Behaviour, public IGameController {
public:
    // What the controller asked of the advertising and store layers, for a trace of the run.
    enum class Request : int32_t {
        ShowAds,        // argument: the PlacementNames value
        ShowBanner,     // argument: the PlacementNames value
        HideBanner,     // argument: 0
        SceneLoad,      // argument: 0 (the scene is always "GamePlay")
        LevelStart,     // argument: the level
        LevelCompleted, // argument: the level
        LevelFailed,    // argument: the level
        ReviewPrompt,   // argument: the level
    };

    // --- configured ------------------------------------------------------------------------------
    Scenes PreviousScene = Scenes::LevelSelection;
    Scenes NextScene = Scenes::GamePlay;
    bool EnableLoadingScreen = false;
    GameMode ModeType = GameMode::LevelMode;
    int32_t StartLevel = 1;
    bool DebugStartPlayer = false; // cleared before it is read: it never takes effect
    int32_t StartPlayer = 1;
    // --- state -----------------------------------------------------------------------------------
    int32_t LevelTime = 0;
    int32_t TotalObjectives = 0;
    int32_t CompletedObjectives = 0;
    int32_t RemainingObjectives = 0;
    // --- configured ------------------------------------------------------------------------------
    GamePlayUI Interface;
    bool DeactivateOnStart = true;
    std::vector<PlayerAttributes> Players;
    bool EnableBriefing = true;
    std::vector<LevelData> Levels;
    bool EnableSurvivalBriefing = true;
    LevelData SurvivalLevel;
    bool EnableReason = true;
    std::vector<GameOverReason> Reasons;
    float GameWinDelay = 2.0f;
    float GameLooseDelay = 2.0f;
    int32_t RateCounter = 3;
    // --- state -----------------------------------------------------------------------------------
    int32_t PlayableLevels = 10;
    int32_t currentLevel = 1;
    int32_t currentPlayer = 1;
    int32_t minutes = 0;
    int32_t seconds = 0;
    std::string currentTime;
    int32_t Rewardamount = 0;
    int32_t ObjectiveMarkerCount = 0;
    engine::Ref<engine::GameObject> MainPlayer;
    Scenes CurrentScene = Scenes::GamePlay;
    bool StartLoadNextScene = false;
    int32_t reward = 0;
    float TimePerct = 0.0f;

    // Called with every request made of the advertising and store layers (tests, the run's trace).
    std::function<void(Request, int32_t)> Trace;

    // --- reports, through GameManager --------------------------------------------------------------
    void CheckLevelStatus(int reasonIndex) override;
    void SwitchPlayer(int playerIndex, bool disableCurrentPlayer) override;

    // --- the screen's buttons ----------------------------------------------------------------------
    void PauseGame();
    void ResumeGame();
    void OpenSettings();
    void CloseSettings();
    void HideLevelBrief();
    void LoadCurrentLevel();
    void LoadNextLevel();
    void LoadPreviousLevel();
    // Adds 30 seconds to the countdown (for scene data; nothing in the game calls it).
    void IncreaseTime();

    // The level in play (the survival level in survival mode), or null when the scene has none.
    const LevelData* LevelInPlay() const;
    // True from the moment the end sequence starts.
    bool LevelEnded() const { return ended; }
    // True once the end sequence has run to its last step.
    bool EndSequenceFinished() const { return endSequenceDone; }
    // The share of the level time left, in whole percent, and the amount entry `index` of the level
    // in play pays for it.
    int32_t CalculateRewardAmount(int index);

    template <class V> void Reflect(V& v) {
        v.Field("PreviousScene", PreviousScene);
        v.Field("NextScene", NextScene);
        v.Field("EnableLoadingScreen", EnableLoadingScreen);
        v.Field("ModeType", ModeType);
        v.Field("StartLevel", StartLevel);
        v.Field("DebugStartPlayer", DebugStartPlayer);
        v.Field("StartPlayer", StartPlayer);
        v.Field("Interface", Interface);
        v.Field("DeactivateOnStart", DeactivateOnStart);
        v.Field("Players", Players);
        v.Field("EnableBriefing", EnableBriefing);
        v.Field("Levels", Levels);
        v.Field("EnableSurvivalBriefing", EnableSurvivalBriefing);
        v.Field("SurvivalLevel", SurvivalLevel);
        v.Field("EnableReason", EnableReason);
        v.Field("Reasons", Reasons);
        v.Field("GameWinDelay", GameWinDelay);
        v.Field("GameLooseDelay", GameLooseDelay);
        v.Field("RateCounter", RateCounter);
        v.Method("PauseGame", &Lumo_GameController::PauseGame);
        v.Method("ResumeGame", &Lumo_GameController::ResumeGame);
        v.Method("OpenSettings", &Lumo_GameController::OpenSettings);
        v.Method("CloseSettings", &Lumo_GameController::CloseSettings);
        v.Method("HideLevelBrief", &Lumo_GameController::HideLevelBrief);
        v.Method("LoadCurrentLevel", &Lumo_GameController::LoadCurrentLevel);
        v.Method("LoadNextLevel", &Lumo_GameController::LoadNextLevel);
        v.Method("LoadPreviousLevel", &Lumo_GameController::LoadPreviousLevel);
        v.Method("IncreaseTime", &Lumo_GameController::IncreaseTime);
    }

protected:
    void Awake() override;
    void Start() override;

private:
    void InitializeController();
    void InitializeScene();
    void InitializeLevel();
    void InitializePlayers();
    void SpawnPlayers();
    void SetupCurrentLevel();
    void ActivateCurrentLevel();
    void ActivateSurvivalMode();
    void StartCountdown(const LevelData& level);
    static void SetObjectPosition(engine::GameObject* object, engine::Transform* position);
    void ActivatePlayer(int playerIndex);
    // Hides the player in play when `isActive` is set (for scene scripts; the controller has no caller).
    void DeactivatePlayer(int playerIndex, bool isActive);
    void SwitchControls();

    void ActivateObjective();
    void ObjectiveInstruction();
    engine::Coroutine GameTimer();
    void TimerTick();
    void ShowTime();
    void SetGameOverReason(int reasonIndex);
    engine::Coroutine LevelStatusVerified(bool lost);
    void GiveRewards();
    void SaveRewards(CurrencyTypes rewardType, int32_t rewardAmount);
    void UpdateLevel();
    void ShowBrief(const std::string& text);
    // Shared start of the three ways out; false when a way out has already begun.
    bool BeginLeaving();
    void LoadScene(Scenes target);

    void ButtonPressedSFX();
    void PauseMusic();
    void ResumeMusic();
    void Ask(Request request, int32_t argument);

    bool ended = false; // the end sequence has started: the level is settled
    bool endSequenceDone = false;
    engine::CoroutineHandle timerRoutine{};
    bool timerRunning = false;
    std::array<char, 16> timeBuffer{}; // the countdown text, formatted without allocating
};
