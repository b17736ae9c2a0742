/*
 * Runs one play of the gameplay scene, from placing the players to the end screen and the way out.
 * Awake hooks the set-up to the session's initialization event; the set-up settles the level and
 * player numbers, places the players and starts level or survival mode. After that the countdown
 * and CheckLevelStatus work from the session's Objectives and CurrentGameState, and a verdict sets
 * ended and starts the end sequence. The buttons change the time scale and the session state but
 * leave a settled result alone. Leaving passes once through BeginLeaving and then fades to another
 * scene.
 */
#include "game/gameplay/Lumo_GameController.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/SceneManager.h"
#include "engine/render/Camera.h"
#include "game/advertising/AdsManager.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/ISoundController.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/gameplay/PlayerRoster.h"
#include "game/sceneflow/FadeSystem.h"
#include "game/sceneflow/Lumo_SFXController.h"
#include "platform/native/StoreReview.h"

ENGINE_REGISTER_COMPONENT(Lumo_GameController)

namespace {

// An unset reference is skipped, so optional markers, panels and objects need no check at the
// call.
void SetActive(const engine::Ref<engine::GameObject>& object, bool value) {
    if (engine::GameObject* o = object.Get()) {
        o->SetActive(value);
    }
}

// The three fields change together: alpha alone would hide the group and still leave it open to
// input.
void SetControls(const engine::Ref<engine::CanvasGroup>& controls, bool on) {
    if (engine::CanvasGroup* group = controls.Get()) {
        group->alpha = on ? 1.0f : 0.0f;
        group->interactable = on;
        group->blocksRaycasts = on;
    }
}

// Null when the session reports no sound controller, so callers test the pointer before they play
// anything.
ISoundController* Sound() {
    return GameManager::IsSFXControllerAvailable() ? ISoundController::Instance() : nullptr;
}

GameManager& Session() {
    return GameManager::Instance();
}

// "{0:00}" of one whole number: at least two digits, the sign in front ("-01").
char* WriteTwoDigits(char* out, int32_t value) {
    if (value < 0) {
        *out++ = '-';
    }
    const long magnitude = std::labs(static_cast<long>(value));
    // An int32_t has at most ten digits, so twelve places are enough.
    char digits[12];
    int n = 0;
    long rest = magnitude;
    // Digits are collected from the lowest up, at least one even for 0, and written out backwards
    // below: 7 is padded and comes out as "07", 125 as "125".
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (n < 2) {
        digits[n++] = '0';
    }
    while (n > 0) {
        *out++ = digits[--n];
    }
    // The position after the last character; no terminator is written, so ShowTime can go on from
    // here.
    return out;
}

} // namespace

// --- start-up --------------------------------------------------------------------------------------

void Lumo_GameController::Awake() {
    // The descriptive fields of each player come from the roster that player selection shows too.
    PlayerRoster::ApplyTo(Players);
    // Registered before InitializeGame is called, so that an event raised from inside that call is
    // not missed.
    Session().OnGameInitialized.Add(this, &Lumo_GameController::InitializeController);
    Session().InitializeGame();
}

void Lumo_GameController::Start() {
    // The loading screen has already cross-faded to the gameplay music (which clears the menu-music
    // flag), so the menu music starts here only when no music has played at all in this run.
    if (ISoundController* sound = Sound()) {
        // Whether any music has played yet is known to the scene-flow sound player only.
        const Lumo_SFXController* player = Lumo_SFXController::Instance();
        const engine::AudioSource* music = player != nullptr ? player->BGAudioSource.Get() : nullptr;
        // A missing player counts as silence and starts the music; a player that has no audio
        // source starts nothing.
        if (player == nullptr || (music != nullptr && !music->clip)) {
            sound->PlayMusicLoop(SoundType::MenusMusic);
        }
    }
    Ask(Request::SceneLoad, 0);
    AdsManager::SceneLoadEvent(std::string(engine::EnumToString(CurrentScene)));
}

// The whole set-up, in an order that matters: InitializeLevel chooses the level and player,
// InitializePlayers hides the players, and only then does SpawnPlayers switch the chosen one on.
// Hiding them after spawning would take the chosen player away again.
void Lumo_GameController::InitializeController() {
    // Removed first, so that a later initialization event does not set up the same level twice.
    Session().OnGameInitialized.Remove(this, &Lumo_GameController::InitializeController);
    Session().InitializeGC();
    InitializeScene();
    InitializeLevel();
    InitializePlayers();
    SpawnPlayers();
    // After the players are placed: a run begun here places them as for level mode.
    if (Session().SessionStartScene == Scenes::GamePlay) {
        Session().CurrentGameMode = ModeType;
    }
    if (Session().CurrentGameMode == GameMode::SurvivalMode) {
        ActivateSurvivalMode();
    } else {
        // Set-up hides all the objective markers and activation shows the first one; in the
        // reverse order the first marker would be hidden again.
        SetupCurrentLevel();
        ActivateCurrentLevel();
    }
    Ask(Request::LevelStart, currentLevel);
    AdsManager::LevelStartEvent(currentLevel);
}

void Lumo_GameController::InitializeScene() {
    // The time scale is shared by the whole program and not owned by the scene, so it is put back
    // before play, as is the audio pause below.
    engine::Time::SetTimeScale(LumoSettings::GetDefaultTimeScale());
    Ask(Request::HideBanner, 0);
    AdsManager::HideBanner();
    Session().CurrentGameState = GameState::None;
    CurrentScene = Scenes::GamePlay;
    PlayableLevels = LumoSettings::GetPlayableLevels();
    // With 12 playable levels in the settings and 10 in the scene the count becomes 10, and
    // winning level 10 shows GameComplete. A scene without levels is left to the error in
    // InitializeLevel.
    if (!Levels.empty() && PlayableLevels > static_cast<int32_t>(Levels.size())) {
        // "Next level" past the scene's last level would ask for a level that is not here.
        engine::Debug::LogWarning("The settings count " + std::to_string(PlayableLevels) +
                                  " playable levels but the scene has " + std::to_string(Levels.size()) +
                                  "; its last level ends the game");
        PlayableLevels = static_cast<int32_t>(Levels.size());
    }
    engine::AudioListener::pause = false;
    for (const engine::Ref<engine::GameObject>* panel :
         {&Interface.PauseScreen, &Interface.LevelBrief, &Interface.LevelFailed, &Interface.LevelComplete,
          &Interface.GameComplete, &Interface.RewardsPanel, &Interface.GameTimer, &Interface.ReasonPanel}) {
        SetActive(*panel, false);
    }
}

// Settles currentLevel and currentPlayer, both counted from 1, and copies them to the start
// fields. Without levels it returns early and leaves both as they were, which is why the later
// steps test Levels again.
void Lumo_GameController::InitializeLevel() {
    DebugStartPlayer = false;
    if (Levels.empty()) {
        engine::Debug::LogError("You have not defined any levels in the editor!");
        return;
    }
    for (LevelData& level : Levels) {
        SetActive(level.LevelObject, false);
    }
    SetActive(SurvivalLevel.LevelObject, false);

    GameManager& session = Session();
    // A run begun in this scene has no level chosen beforehand, so StartLevel decides; otherwise
    // the session does.
    currentLevel = session.SessionStartScene == Scenes::GamePlay ? StartLevel : session.CurrentLevel;
    const auto count = static_cast<int32_t>(Levels.size());
    // A level out of range is clamped, because later steps index Levels with currentLevel - 1
    // unchecked: with 10 levels, 0 becomes 1 and 14 becomes 10.
    if (currentLevel < 1 || currentLevel > count) {
        engine::Debug::LogError("Level->" + std::to_string(currentLevel) +
                                " does not exist in this scene (1.." + std::to_string(count) + "); level " +
                                std::to_string(currentLevel < 1 ? 1 : count) + " is played");
        currentLevel = currentLevel < 1 ? 1 : count;
    }
    // Only a run that began in player selection keeps the session's player. Otherwise the level
    // names its player by an index from 0, hence the + 1: index 0 is player 1.
    if (session.SessionStartScene == Scenes::PlayerSelection) {
        currentPlayer = session.CurrentPlayer;
    } else {
        currentPlayer = Levels[static_cast<std::size_t>(currentLevel - 1)].PrimaryPlayer.PlayerIndex + 1;
    }
    // The clamped number goes back to the session, because LoadNextLevel counts on from
    // session.CurrentLevel.
    session.CurrentLevel = currentLevel;
    StartLevel = currentLevel;
    StartPlayer = currentPlayer;
}

void Lumo_GameController::InitializePlayers() {
    if (Players.empty()) {
        engine::Debug::LogError("No Players have been assigned in the inspector !");
        return;
    }
    for (PlayerAttributes& player : Players) {
        // The controls are hidden in either case, the objects only with DeactivateOnStart; without
        // it, players that the scene left active stay in view.
        if (DeactivateOnStart) {
            SetActive(player.PlayerObject, false);
        }
        SetControls(player.PlayerControls, false);
    }
}

// Puts the chosen player at the level's primary spawn point and the secondary players at theirs.
// It has to run before the level is activated, since that destroys the holder of the primary spawn
// point.
void Lumo_GameController::SpawnPlayers() {
    if (Players.empty() || Levels.empty()) {
        return;
    }
    const auto count = static_cast<int32_t>(Players.size());
    // currentPlayer can come straight from the session, so it is checked before it is used as an
    // index. On failure nobody is placed, the secondary players included.
    if (currentPlayer > count || currentPlayer < 1) {
        engine::Debug::LogError("Player->" + std::to_string(currentPlayer) +
                                " has not been assigned in the inspector !");
        return;
    }
    const bool survival = Session().CurrentGameMode == GameMode::SurvivalMode;
    const LevelData& numbered = Levels[static_cast<std::size_t>(currentLevel - 1)];
    const LevelData& level = survival ? SurvivalLevel : numbered;
    const int32_t primary = numbered.PrimaryPlayer.PlayerIndex;
    if (primary >= 0 && primary < count) {
        engine::Transform* spawn = level.PrimaryPlayer.SpawnPoint.Get();
        if (spawn == nullptr) {
            engine::Debug::LogWarning("The primary spawn point of Level->" + std::to_string(currentLevel) +
                                      " is not set; the player stays where the scene put it");
        } else {
            // The chosen player is moved, not the one the level names: after player selection,
            // player 3 stands here even when the level's PlayerIndex is 0.
            SetObjectPosition(Players[static_cast<std::size_t>(currentPlayer - 1)].PlayerObject.Get(), spawn);
        }
        SwitchPlayer(currentPlayer, true);
    }
    if (!level.EnableSecondaryPlayers) {
        return;
    }
    if (level.SecondaryPlayers.empty()) {
        engine::Debug::LogWarning("You have not specified any secondary players for Level->" +
                                  std::to_string(currentLevel));
        return;
    }
    for (const PlayerSpawn& spawn : level.SecondaryPlayers) {
        // An entry that repeats the level's primary index is refused, as it could carry off a
        // player that has just been placed.
        if (spawn.PlayerIndex == level.PrimaryPlayer.PlayerIndex) {
            engine::Debug::LogError("Secondary player at Index->" + std::to_string(spawn.PlayerIndex) +
                                    " already specified as primary !");
        } else if (spawn.PlayerIndex >= 0 && spawn.PlayerIndex < count) {
            // Secondary players are moved but not switched on; SwitchPlayer does that when one of
            // them is chosen.
            SetObjectPosition(Players[static_cast<std::size_t>(spawn.PlayerIndex)].PlayerObject.Get(),
                              spawn.SpawnPoint.Get());
        } else {
            engine::Debug::LogError("Player at Index->" + std::to_string(spawn.PlayerIndex) +
                                    " has not been assigned in the inspector !");
        }
    }
}

// Copies position and rotation but keeps the object's parent. If either side is missing the object
// stays where it is.
void Lumo_GameController::SetObjectPosition(engine::GameObject* object, engine::Transform* position) {
    if (object != nullptr && position != nullptr) {
        object->transform().SetPositionAndRotation(position->position(), position->rotation());
    }
}

// Hands control to another player, counted from 1. Both range checks come before any change, so a
// wrong number leaves the current player, its controls and the camera as they were.
void Lumo_GameController::SwitchPlayer(int playerIndex, bool disableCurrentPlayer) {
    if (playerIndex > static_cast<int>(Players.size())) {
        engine::Debug::LogError("Player at index-> " + std::to_string(playerIndex) + " does not exist !");
        return;
    }
    if (playerIndex < 1) {
        engine::Debug::LogError("Player at index-> " + std::to_string(playerIndex) +
                                " does not exist ! Players are counted from 1");
        return;
    }
    // MainPlayer still holds the player being left and is overwritten in ActivatePlayer, so it
    // must be switched off now. Without disableCurrentPlayer the old player stays in the scene and
    // loses only its controls.
    if (MainPlayer && disableCurrentPlayer) {
        MainPlayer->SetActive(false);
    }
    currentPlayer = playerIndex;
    SwitchControls();
    ActivatePlayer(playerIndex);
}

// Hides all the control groups before it shows the current one, so a group shared by several
// players still ends up visible. It indexes with currentPlayer unchecked and relies on
// SwitchPlayer to have set it.
void Lumo_GameController::SwitchControls() {
    for (PlayerAttributes& player : Players) {
        SetControls(player.PlayerControls, false);
    }
    PlayerAttributes& current = Players[static_cast<std::size_t>(currentPlayer - 1)];
    SetActive(current.PlayerObject, true);
    SetControls(current.PlayerControls, true);
}

void Lumo_GameController::DeactivatePlayer(int /*playerIndex*/, bool isActive) {
    if (isActive) {
        SetActive(MainPlayer, false);
    }
}

// Makes the player MainPlayer, the object the next switch will turn off. The index must already be
// in range.
void Lumo_GameController::ActivatePlayer(int playerIndex) {
    MainPlayer = Players[static_cast<std::size_t>(playerIndex - 1)].PlayerObject;
    SetActive(MainPlayer, true);
    // A camera that follows a player goes on with the one switched to; a fixed view stays fixed.
    engine::Camera* camera = engine::Camera::main();
    if (camera != nullptr && camera->followTarget && MainPlayer) {
        camera->followTarget = engine::Ref<engine::Transform>(&MainPlayer->transform());
    }
}

// Checks the configuration of the level and puts its items in place. Missing objectives,
// instructions or rewards are logged and play goes on without them.
void Lumo_GameController::SetupCurrentLevel() {
    if (Levels.empty()) {
        return;
    }
    LevelData& level = Levels[static_cast<std::size_t>(currentLevel - 1)];
    if (level.Objectives.empty()) {
        engine::Debug::LogError("No Objectives have been defined in the inspector !");
    } else {
        for (std::size_t i = 0; i < level.Objectives.size(); ++i) {
            // All markers start hidden, since ActivateObjective later shows one at a time.
            SetActive(level.Objectives[i].ObjectiveMarker, false);
            if (level.Objectives[i].Instruction.empty()) {
                engine::Debug::LogWarning("Please write insctruction for Level->" +
                                          std::to_string(currentLevel) + " Objective->" +
                                          std::to_string(i + 1) + " in the inspector !");
            }
        }
    }
    for (ItemSpawner& item : level.Items) {
        SetObjectPosition(item.Item.Get(), item.SpawnPoint.Get());
    }
    if (level.EnableRewards && level.LevelRewards.empty()) {
        engine::Debug::LogError("No Rewards have been defined in the inspector !");
    }
}

// Shows the level in play, removes the others and sets up the counters, the clock and the first
// objective.
void Lumo_GameController::ActivateCurrentLevel() {
    if (Levels.empty()) {
        return;
    }
    for (std::size_t i = 0; i < Levels.size(); ++i) {
        LevelData& level = Levels[i];
        if (static_cast<int32_t>(i) == currentLevel - 1) {
            SetActive(level.LevelObject, true);
        } else if (level.LevelObject) {
            // Only the scene object goes. The LevelData entry stays, so the size of Levels and its
            // indices keep their meaning.
            Destroy(level.LevelObject.Get());
        }
        engine::Transform* spawn = level.PrimaryPlayer.SpawnPoint.Get();
        engine::Transform* holder = spawn != nullptr ? spawn->parent() : nullptr;
        // The holder goes for the current level too, since SpawnPlayers has already used the spawn
        // point. The whole parent is destroyed, with anything else that sits under it.
        if (holder != nullptr) {
            Destroy(&holder->gameObject());
        } else if (spawn != nullptr && static_cast<int32_t>(i) == currentLevel - 1) {
            engine::Debug::LogWarning("The primary spawn point of Level->" + std::to_string(i + 1) +
                                      " has no holder object; nothing is destroyed for it");
        }
    }
    const LevelData& level = Levels[static_cast<std::size_t>(currentLevel - 1)];
    TotalObjectives = RemainingObjectives = static_cast<int32_t>(level.Objectives.size());
    CompletedObjectives = 0;
    // TimerTick counts down only while this is above 0, and CheckLevelStatus takes 0 for a win, so
    // the count has to be in place before either of them runs.
    Session().Objectives = TotalObjectives;
    StartCountdown(level);
    if (!level.Objectives.empty()) {
        ActivateObjective();
    }
}

// Survival plays its own level record and shows neither an objective line nor a loss reason.
// Objectives are still counted, but ActivateObjective is not called for them, so the briefing that
// normally comes with the first instruction is shown from here.
void Lumo_GameController::ActivateSurvivalMode() {
    EnableReason = false;
    if (Interface.ObjectiveText) {
        // The text's parent is the whole objective line; hiding it removes everything on the line
        // along with the text.
        if (engine::Transform* line = Interface.ObjectiveText->transform().parent()) {
            line->gameObject().SetActive(false);
        }
    }
    TotalObjectives = RemainingObjectives = static_cast<int32_t>(SurvivalLevel.Objectives.size());
    CompletedObjectives = 0;
    Session().Objectives = TotalObjectives;
    StartCountdown(SurvivalLevel);
    for (LevelData& level : Levels) {
        if (level.LevelObject) {
            Destroy(level.LevelObject.Get());
        }
    }
    SetActive(SurvivalLevel.LevelObject, true);
    for (ItemSpawner& item : SurvivalLevel.Items) {
        SetObjectPosition(item.Item.Get(), item.SpawnPoint.Get());
    }
    if (EnableSurvivalBriefing) {
        ShowBrief(SurvivalLevel.LevelBrief);
    }
}

// LevelTime is set even without a timer, but then no coroutine counts it down and
// CalculateRewardAmount does not read it.
void Lumo_GameController::StartCountdown(const LevelData& level) {
    LevelTime = level.TotalSeconds();
    if (!level.EnableTimer) {
        SetActive(Interface.GameTimer, false);
        return;
    }
    SetActive(Interface.GameTimer, true);
    minutes = level.Minutes;
    seconds = level.Seconds;
    // Shown at once because the first tick comes a frame later. That tick already takes a second
    // off, so an unpaused level of two minutes shows "02:00" for one frame and then "01:59".
    ShowTime();
    timerRoutine = StartCoroutine(GameTimer());
    timerRunning = true;
}

// --- objectives --------------------------------------------------------------------------------------

void Lumo_GameController::ActivateObjective() {
    const LevelData* level = LevelInPlay();
    if (level == nullptr) {
        return;
    }
    const auto& objectives = level->Objectives;
    const auto count = static_cast<int32_t>(objectives.size());
    const int32_t k = ObjectiveMarkerCount;
    if (k > 0 && k <= count) {
        SetActive(objectives[static_cast<std::size_t>(k - 1)].ObjectiveMarker, false);
    }
    if (k >= 0 && k < count) {
        SetActive(objectives[static_cast<std::size_t>(k)].ObjectiveMarker, true);
        ObjectiveInstruction();
    }
}

// Writes the instruction for the marker that ActivateObjective has just shown and then advances
// the shared index, so each call uses up one objective.
void Lumo_GameController::ObjectiveInstruction() {
    const LevelData* level = LevelInPlay();
    const int32_t k = ObjectiveMarkerCount;
    if (level == nullptr || k < 0 || k >= static_cast<int32_t>(level->Objectives.size())) {
        return;
    }
    if (engine::Text* text = Interface.ObjectiveText.Get()) {
        if (auto* animator = text->gameObject().GetComponent<engine::Animator>()) {
            animator->Play("Show", 0, 0.0f);
        }
        text->text = level->Objectives[static_cast<std::size_t>(k)].Instruction;
    }
    // Advanced even when there is no text widget; otherwise the markers would stay on the same
    // objective.
    ObjectiveMarkerCount = k + 1;
    // CheckLevelStatus raises CompletedObjectives before it asks for the next objective, so the
    // count is 0 only for the first instruction and the briefing appears once.
    if (EnableBriefing && CompletedObjectives == 0) {
        ShowBrief(level->LevelBrief);
    }
}

// Holds the game behind the briefing until HideLevelBrief. The state is set as well as the time
// scale because the scale comes from the settings, whereas TimerTick stops on the state, whatever
// the scale is.
void Lumo_GameController::ShowBrief(const std::string& text) {
    if (Interface.BriefingText) {
        Interface.BriefingText->text = text;
    }
    SetActive(Interface.LevelBrief, true);
    engine::Time::SetTimeScale(LumoSettings::GetPauseTimeScale());
    Session().CurrentGameState = GameState::GamePaused;
}

// --- countdown ---------------------------------------------------------------------------------------

engine::Coroutine Lumo_GameController::GameTimer() {
    co_await engine::NextFrame();
    for (;;) {
        TimerTick();
        co_await engine::WaitForSeconds(1.0);
    }
}

void Lumo_GameController::TimerTick() {
    GameManager& session = Session();
    // A paused or lost game skips the tick entirely, so no time passes, nothing sounds and no
    // outcome is reported. The coroutine itself keeps running and picks up again later.
    if (session.CurrentGameState == GameState::GamePaused ||
        session.CurrentGameState == GameState::GameLoose) {
        return;
    }
    // Once no objectives are left the clock stands still, so a won level loses no more of its
    // time.
    if (LevelTime >= 0 && session.Objectives > 0) {
        --LevelTime;
    }
    // LevelTime is what counts; minutes and seconds are derived from it anew at each tick: 75
    // gives 1 and 15, shown as "01:15".
    minutes = LevelTime / 60;
    seconds = LevelTime % 60;
    ShowTime();
    // The last 15 seconds are shown in red with a sound for each tick. Zero is left out, as it
    // belongs to the outcome below.
    if (LevelTime >= 1 && LevelTime <= 15) {
        if (Interface.TimerText) {
            Interface.TimerText->color = {1.0f, 0.0f, 0.0f, 1.0f};
        }
        if (ISoundController* sound = Sound()) {
            sound->PlaySingleSFX(SoundType::CountDown);
        }
    }
    // Running out of time means success in survival mode, where it completes an objective, and a
    // loss in level mode. Reason 0 is therefore the entry of Reasons for a level that ran out of
    // time.
    if (LevelTime == 0 && session.Objectives > 0) {
        if (session.CurrentGameMode == GameMode::SurvivalMode) {
            session.ObjectiveComplete();
        } else {
            session.GameLoose(0);
        }
    }
}

void Lumo_GameController::ShowTime() {
    // "{0:00}:{1:00}" into a fixed buffer: the text's own storage is reused, nothing is allocated.
    char* end = WriteTwoDigits(timeBuffer.data(), minutes);
    *end++ = ':';
    end = WriteTwoDigits(end, seconds);
    currentTime.assign(timeBuffer.data(), end);
    if (engine::Text* text = Interface.TimerText.Get()) {
        text->text.assign(timeBuffer.data(), end);
    }
}

// The display follows at the next counted tick. The level's total is not raised, so the share used
// for rewards can pass 100: 110 seconds left of 120 become 140, which is 116 percent.
void Lumo_GameController::IncreaseTime() {
    LevelTime += 30;
}

// --- outcome -----------------------------------------------------------------------------------------

const LevelData* Lumo_GameController::LevelInPlay() const {
    if (Session().CurrentGameMode == GameMode::SurvivalMode) {
        return &SurvivalLevel;
    }
    if (currentLevel < 1 || currentLevel > static_cast<int32_t>(Levels.size())) {
        return nullptr;
    }
    return &Levels[static_cast<std::size_t>(currentLevel - 1)];
}

// Judges the level by what the session holds at the time of the call: the state GameLoose is a
// loss, objectives above 0 mean play goes on, and 0 is a win. The session must be up to date
// before the call. reasonIndex matters only for a loss.
void Lumo_GameController::CheckLevelStatus(int reasonIndex) {
    // A settled level stays settled: a late objective, a loss after a win or an objective after a
    // loss would otherwise replay the end sequence (and pay again).
    if (ended) {
        return;
    }
    const LevelData* level = LevelInPlay();
    if (level == nullptr) {
        engine::Debug::LogError("There is no level in play to check");
        return;
    }
    GameManager& session = Session();
    const bool survival = session.CurrentGameMode == GameMode::SurvivalMode;
    if (CompletedObjectives != TotalObjectives) {
        // The count before its increase is the index of the entry whose listeners run: at 1, those
        // of Objectives[1] run and the count becomes 2.
        const auto index = static_cast<std::size_t>(CompletedObjectives);
        if (index < level->Objectives.size()) {
            // The listeners are scene scripts (a tag restorer, a door): they run before the verdict.
            LevelData& playing =
                survival ? SurvivalLevel : Levels[static_cast<std::size_t>(currentLevel - 1)];
            playing.Objectives[index].OnObjectiveComplete.Invoke();
        }
        ++CompletedObjectives;
    }
    // Tested before the objective count, because a lost level usually has objectives left and
    // would otherwise be taken for one still in play.
    if (session.CurrentGameState == GameState::GameLoose) {
        // Set ahead of the effects, so that another report arriving during the end sequence is
        // dropped at the top.
        ended = true;
        if (EnableReason) {
            SetGameOverReason(reasonIndex);
        }
        if (ISoundController* sound = Sound()) {
            sound->StopMusicLoop();
            sound->PlaySingleSFX(SoundType::LevelFailed);
        }
        StartCoroutine(LevelStatusVerified(true));
        return;
    }
    // Play goes on: outside survival the finished marker gives way to the next one, and nothing
    // else changes.
    if (session.Objectives > 0) {
        RemainingObjectives = session.Objectives;
        if (!survival) {
            if (level->Objectives.empty()) {
                engine::Debug::LogWarning("No Objectives have been defined in the inspector !");
            } else {
                ActivateObjective();
            }
        }
        return;
    }
    if (session.Objectives == 0) {
        ended = true;
        RemainingObjectives = 0;
        if (!survival) {
            if (level->Objectives.empty()) {
                engine::Debug::LogWarning("No Objectives have been defined in the inspector !");
            } else {
                ActivateObjective();
            }
        }
        // Paid before the end sequence starts, because its UpdateLevel writes the save; coins
        // added after that would miss it.
        if (level->EnableRewards) {
            GiveRewards();
        }
        if (ISoundController* sound = Sound()) {
            sound->StopMusicLoop();
            sound->PlaySingleSFX(SoundType::LevelComplete);
        }
        StartCoroutine(LevelStatusVerified(false));
    }
}

// Fills the reason panel for a loss. An index without an entry is only logged: the panel stays
// hidden and the LevelFailed screen still follows.
void Lumo_GameController::SetGameOverReason(int reasonIndex) {
    if (reasonIndex >= 0 && !Reasons.empty() && reasonIndex < static_cast<int>(Reasons.size())) {
        const GameOverReason& reason = Reasons[static_cast<std::size_t>(reasonIndex)];
        if (Interface.ReasonIcon) {
            Interface.ReasonIcon->sprite = reason.Icon;
        }
        if (Interface.ReasonText) {
            Interface.ReasonText->text = reason.Reason;
        }
        SetActive(Interface.ReasonPanel, true);
        return;
    }
    engine::Debug::LogError("Game over reason for index " + std::to_string(reasonIndex) +
                            " does not exist !");
}

// Plays the end of the level after a delay: the end screen, an ad a second later, the rewards
// panel, perhaps a review prompt, and last the halt of the game. BeginLeaving may cut it off at
// any of its waits.
engine::Coroutine Lumo_GameController::LevelStatusVerified(bool lost) {
    // Win or loss is settled by the caller: a pause and resume during the delays cannot change it.
    if (timerRunning) {
        StopCoroutine(timerRoutine);
        timerRunning = false;
    }
    const bool survival = Session().CurrentGameMode == GameMode::SurvivalMode;
    const LevelData* level = LevelInPlay();
    if (lost) {
        co_await engine::WaitForSeconds(GameLooseDelay);
        SetActive(Interface.LevelFailed, true);
        Ask(Request::LevelFailed, currentLevel);
        AdsManager::LevelFailedEvent(currentLevel);
        co_await engine::WaitForSeconds(1.0);
        Ask(Request::ShowAds, static_cast<int32_t>(PlacementNames::LevelFailed));
        AdsManager::ShowAds(PlacementNames::LevelFailed);
    } else {
        // The next level is unlocked and saved before the first wait; a player who leaves during
        // the delay stops this coroutine but keeps the progress.
        UpdateLevel();
        co_await engine::WaitForSeconds(GameWinDelay);
        // With 10 playable levels, a win in level 10 shows GameComplete and one in level 9 shows
        // LevelComplete.
        SetActive(currentLevel == PlayableLevels && !survival ? Interface.GameComplete
                                                              : Interface.LevelComplete,
                  true);
        Ask(Request::LevelCompleted, currentLevel);
        AdsManager::LevelCompletedEvent(currentLevel);
        co_await engine::WaitForSeconds(1.0);
        Ask(Request::ShowAds, static_cast<int32_t>(PlacementNames::LevelComplete));
        AdsManager::ShowAds(PlacementNames::LevelComplete);
    }
    const bool rewards = level != nullptr && level->EnableRewards && !lost;
    // Survival ends on the LevelComplete screen either way, so a LevelFailed screen shown above is
    // taken down again.
    if (survival) {
        SetActive(Interface.GameComplete, false);
        SetActive(Interface.LevelFailed, false);
        SetActive(Interface.LevelComplete, true);
        co_await engine::WaitForSeconds(1.0);
        Ask(Request::ShowAds, static_cast<int32_t>(PlacementNames::LevelComplete));
        AdsManager::ShowAds(PlacementNames::LevelComplete);
    }
    SetActive(Interface.RewardsPanel, rewards);
    // With a RateCounter of 5 this holds for levels 1, 5 and 10, won or lost. A RateCounter of 0
    // leaves level 1 alone, and testing it first avoids a division by zero.
    if (currentLevel == 1 || (RateCounter != 0 && currentLevel % RateCounter == 0)) {
        Ask(Request::ReviewPrompt, currentLevel);
        platform::StoreReview::RequestReview();
    }
    co_await engine::WaitForSeconds(0.5);
    engine::Time::SetTimeScale(LumoSettings::GetPauseTimeScale());
    // From here on the buttons that resume play leave the time scale as it is, so closing a panel
    // cannot set the game moving behind the end screen.
    endSequenceDone = true;
}

// Works out, shows and pays one amount for each reward entry. CheckLevelStatus calls it once at a
// win, while LevelTime still holds the time left.
void Lumo_GameController::GiveRewards() {
    const LevelData* level = LevelInPlay();
    if (level == nullptr) {
        return;
    }
    if (level->LevelRewards.empty()) {
        if (Session().CurrentGameMode == GameMode::SurvivalMode) {
            engine::Debug::LogError("No rewards have been defined in the inspector for Survival Level !");
        } else {
            engine::Debug::LogError("No rewards have been defined in the inspector for Level: " +
                                    std::to_string(currentLevel) + " !");
        }
        return;
    }
    for (std::size_t i = 0; i < level->LevelRewards.size(); ++i) {
        Rewardamount = CalculateRewardAmount(static_cast<int>(i));
        if (i < Interface.RewardsText.size() && Interface.RewardsText[i]) {
            Interface.RewardsText[i]->text = std::to_string(Rewardamount);
        } else {
            // The reward is paid all the same; only its label is missing from the screen.
            engine::Debug::LogError("Reward " + std::to_string(i + 1) +
                                    " has no label in RewardsText; it is paid but not shown");
        }
        SaveRewards(level->LevelRewards[i].RewardType, Rewardamount);
    }
}

// Turns the time left into a whole percentage and looks for the window that contains it. If
// windows overlap, the last match counts: at 50, with 0 to 50 paying 10 and 50 to 100 paying 20,
// the result is 20.
int32_t Lumo_GameController::CalculateRewardAmount(int index) {
    // Each entry starts from nothing: an entry whose windows all miss pays 0, not the last amount.
    reward = 0;
    const LevelData* level = LevelInPlay();
    if (level == nullptr || index < 0 || index >= static_cast<int>(level->LevelRewards.size())) {
        return reward;
    }
    const int32_t total = level->TotalSeconds();
    if (!level->EnableTimer) {
        // No clock ran: the whole time is left, also for a level that sets no time at all.
        TimePerct = 100.0f;
    } else {
        // With 45 seconds left of 120 this is 4500 / 120 = 37.5. A timer set to no time at all
        // gives 0 and is kept away from the division.
        TimePerct = total == 0 ? 0.0f : static_cast<float>(100 * LevelTime) / static_cast<float>(total);
    }
    // The fraction is cut off so that windows with whole ends leave no gaps: 37.5 becomes 37 and
    // falls into 0 to 37, not between that window and 38 to 100.
    const auto p = static_cast<float>(static_cast<int32_t>(TimePerct));
    for (const RewardInfo& window : level->LevelRewards[static_cast<std::size_t>(index)].RewardConditions) {
        if (window.MinMaxTime.x <= p && p <= window.MinMaxTime.y) {
            reward = window.RewardAmount;
        }
    }
    return reward;
}

// Changes only the save in memory; UpdateLevel writes it out when the end sequence starts.
void Lumo_GameController::SaveRewards(CurrencyTypes rewardType, int32_t rewardAmount) {
    SaveData* save = SaveData::Instance.Get().get();
    if (rewardType == CurrencyTypes::Coins && save != nullptr) {
        save->Coins += rewardAmount;
    }
}

void Lumo_GameController::UpdateLevel() {
    SaveData* save = SaveData::Instance.Get().get();
    if (save == nullptr) {
        return;
    }
    // Only a win in the furthest level reached unlocks another: with save->Level at 4, winning
    // level 4 makes it 5, while winning level 2 again leaves it at 4. The save is written in both
    // cases, because rewards may have been added to it.
    if (currentLevel == save->Level) {
        save->Level = currentLevel + 1;
    }
    Lumo_SaveSystem::SaveProgress();
}

// --- the screen's buttons ------------------------------------------------------------------------------

void Lumo_GameController::PauseGame() {
    ButtonPressedSFX();
    Ask(Request::ShowAds, static_cast<int32_t>(PlacementNames::PauseScreen));
    AdsManager::ShowAds(PlacementNames::PauseScreen);
    Ask(Request::ShowBanner, static_cast<int32_t>(PlacementNames::MainMenu));
    AdsManager::ShowBanner(PlacementNames::MainMenu);
    // After the verdict the session's state stays as it is; a pause would otherwise overwrite
    // GameLoose.
    if (!ended) {
        Session().CurrentGameState = GameState::GamePaused;
    }
    SetActive(Interface.PauseScreen, true);
    PauseMusic();
    engine::Time::SetTimeScale(LumoSettings::GetPauseTimeScale());
}

void Lumo_GameController::ResumeGame() {
    if (!endSequenceDone) {
        engine::Time::SetTimeScale(LumoSettings::GetDefaultTimeScale());
    }
    ButtonPressedSFX();
    Ask(Request::HideBanner, 0);
    AdsManager::HideBanner();
    if (!ended) {
        Session().CurrentGameState = GameState::GameResumed;
    }
    ResumeMusic();
    SetActive(Interface.PauseScreen, false);
}

// Halts the game as PauseGame does, without its ads or its screen. CloseSettings takes the halt
// back.
void Lumo_GameController::OpenSettings() {
    ButtonPressedSFX();
    if (!ended) {
        Session().CurrentGameState = GameState::GamePaused;
    }
    PauseMusic();
    engine::Time::SetTimeScale(LumoSettings::GetPauseTimeScale());
}

void Lumo_GameController::CloseSettings() {
    ButtonPressedSFX();
    // Opened from the pause screen: the game stays paused until that screen is resumed.
    if (Interface.PauseScreen && Interface.PauseScreen->activeInHierarchy()) {
        return;
    }
    if (!endSequenceDone) {
        engine::Time::SetTimeScale(LumoSettings::GetDefaultTimeScale());
    }
    if (!ended) {
        Session().CurrentGameState = GameState::GameResumed;
    }
    ResumeMusic();
}

// Undoes ShowBrief. The music is not resumed here because ShowBrief does not pause it.
void Lumo_GameController::HideLevelBrief() {
    if (!endSequenceDone) {
        engine::Time::SetTimeScale(LumoSettings::GetDefaultTimeScale());
    }
    ButtonPressedSFX();
    if (!ended) {
        Session().CurrentGameState = GameState::GameResumed;
    }
    SetActive(Interface.LevelBrief, false);
}

// The gate for the ways out of the level: the first call cleans up and returns true, later ones
// return false. A second press therefore cannot start another load or raise the session's level
// twice.
bool Lumo_GameController::BeginLeaving() {
    if (StartLoadNextScene) {
        return false;
    }
    // Stops the end sequence and the countdown with it: nothing of this level runs on the way out.
    StopAllCoroutines();
    CancelInvoke();
    timerRunning = false;
    // The level is often left from a halted screen, and the next scene would otherwise inherit the
    // pause time scale.
    engine::Time::SetTimeScale(LumoSettings::GetDefaultTimeScale());
    ButtonPressedSFX();
    StartLoadNextScene = true;
    return true;
}

// With the loading screen enabled, the real target travels in session.NextSceneToLoad and the fade
// leads to LoadingScreen; otherwise the fade leads straight to the target. Callers pass
// BeginLeaving first.
void Lumo_GameController::LoadScene(Scenes target) {
    FadeSystem* fade = FadeSystem::Instance();
    if (fade == nullptr) {
        engine::Debug::LogError("Lumo_GameController: there is no fade system to leave the level with");
        return;
    }
    if (EnableLoadingScreen) {
        Session().NextSceneToLoad = target;
        fade->LoadScene(std::string(engine::EnumToString(Scenes::LoadingScreen)));
    } else {
        fade->LoadScene(std::string(engine::EnumToString(target)));
    }
}

void Lumo_GameController::LoadCurrentLevel() {
    if (!BeginLeaving()) {
        return;
    }
    FadeSystem* fade = FadeSystem::Instance();
    // Without a loading screen the active scene is reloaded under its own name, which need not be
    // the name in the enum. A missing fade system also goes through LoadScene, which logs the
    // error.
    if (EnableLoadingScreen || fade == nullptr) {
        LoadScene(CurrentScene);
    } else {
        fade->LoadScene(engine::SceneManager::GetActiveScene().name());
    }
}

void Lumo_GameController::LoadNextLevel() {
    if (!BeginLeaving()) {
        return;
    }
    GameManager& session = Session();
    // InitializeLevel reads this on the next start. Left at GamePlay it would bring back
    // StartLevel and ignore the raised level; left at PlayerSelection it would keep the chosen
    // player and not take the one the new level names.
    session.SessionStartScene = Scenes::LoadingScreen;
    // The way back is the default, used in survival mode and after the last level. In level 9 of
    // 10 the session's level becomes 10 and NextScene is loaded.
    Scenes target = PreviousScene;
    if (session.CurrentGameMode == GameMode::LevelMode && currentLevel < PlayableLevels) {
        ++session.CurrentLevel;
        target = NextScene;
    }
    LoadScene(target);
}

void Lumo_GameController::LoadPreviousLevel() {
    if (BeginLeaving()) {
        LoadScene(PreviousScene);
    }
}

// --- helpers -------------------------------------------------------------------------------------------

void Lumo_GameController::ButtonPressedSFX() {
    if (ISoundController* sound = Sound()) {
        sound->PlaySingleSFX(SoundType::ButtonPressed);
    }
}

void Lumo_GameController::PauseMusic() {
    if (ISoundController* sound = Sound()) {
        sound->PauseMusicLoop();
    }
}

void Lumo_GameController::ResumeMusic() {
    if (ISoundController* sound = Sound()) {
        sound->ResumMusicLoop();
    }
}

// Only reports the request to Trace, if one is set; the caller carries it out in the statement
// that follows. A new request therefore needs both lines, with this one first so that the trace
// keeps the order.
void Lumo_GameController::Ask(Request request, int32_t argument) {
    if (Trace) {
        Trace(request, argument);
    }
}
