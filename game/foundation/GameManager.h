// GameManager: the session object, the one plain object that outlives every scene. It remembers
// what the player chose and where the flow came from, counts the objectives left, holds the game
// state that pauses the level timer, and is the start-up hook every screen calls:
//
//     GameManager::Instance().OnGameInitialized.Add(this, &Lumo_MainMenu::InitializeController);
//     GameManager::Instance().InitializeGame();   // the step runs inside this call
//
// The first access of a run also refreshes SharedUtils from the settings and creates the persistent
// services that content/project.json lists ("FadeSystem", the sound controller when none exists,
// "Quenta" when none exists; PersistentServices.h). Gameplay objects report to it and it forwards
// to the game controller; without a gameplay scene those reports log an engine warning and do nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"

class IGameController;

class GameManager {
public:
    using onGameInitialized = engine::Event<void()>;

    onGameInitialized OnGameInitialized; // screens waiting for InitializeGame
    int32_t CurrentLevel = 1;            // counted from 1
    int32_t CurrentPlayer = 1;           // counted from 1
    int32_t Objectives = 1;              // left in the level in play; the controller sets it
    bool FirstLaunch = true;             // until the main menu has been shown once
    // The last screen left forward; GamePlay means the run began in the gameplay scene itself.
    Scenes SessionStartScene = Scenes::GamePlay;
    Scenes NextSceneToLoad = Scenes::SplashScreen; // for the loading screen
    GameMode CurrentGameMode = GameMode::LevelMode;
    GameState CurrentGameState = GameState::None;

    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    // The one session object of the world, built on first access: constructed, then its service
    // objects created, and only then published.
    static GameManager& Instance();

    // The first call of a run creates the progress record and loads (or creates) the save file;
    // every call then runs the subscribers, in the order they subscribed.
    void InitializeGame();
    // True when the sound controller exists; asked before every sound request.
    static bool IsSFXControllerAvailable();
    // Takes the game controller of the object tagged "GameController"; the controller calls this.
    void InitializeGC();

    void ObjectiveComplete();
    void GameLoose(int reasonIndex);
    void SwitchPlayer(int index, bool active);
    void PauseTimer();
    void ResumeTimer();

private:
    GameManager() = default;
    void CreateServiceObjects();
    // The controller, or null with an engine warning naming `operation`.
    IGameController* Controller(const char* operation) const;

    engine::Ref<engine::Component> GC; // the game controller of the latest gameplay scene
};
