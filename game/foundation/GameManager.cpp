/*
 * Builds the session object on first access and passes gameplay reports on to the scene's
 * controller. Reports that need the controller go through Controller(), which checks the stored
 * reference on each call, so a controller that is gone ends in a warning and not in a call on a
 * dead object. InitializeGC must have found a controller before such reports have any effect. The
 * timer calls need none: they only write CurrentGameState.
 */
#include "game/foundation/GameManager.h"

#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/WorldStatic.h"
#include "game/foundation/IGameController.h"
#include "game/foundation/ISoundController.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/PersistentServices.h"
#include "game/foundation/SaveData.h"

namespace {

engine::WorldStatic<std::unique_ptr<GameManager>> instance{};

} // namespace

GameManager& GameManager::Instance() {
    std::unique_ptr<GameManager>& slot = instance.Get();
    if (!slot) {
        // Published only after the service objects exist; they must not reach for Instance() while
        // they are set up (they do not).
        std::unique_ptr<GameManager> created(new GameManager());
        // If this throws, the slot is still empty and the next access starts over with a new
        // object.
        created->CreateServiceObjects();
        slot = std::move(created);
    }
    return *slot;
}

void GameManager::CreateServiceObjects() {
    // Has to come before the loop, because this call is what fills the SharedUtils values the
    // services read while being created.
    LumoSettings::OverrideSharedData();
    // In the project file's order: the fade system first (it sets itself up at once and reads
    // SharedUtils::GameOrientation), the mediation controller only when none exists yet.
    for (const PersistentService& service : PersistentServices::Load()) {
        PersistentServices::Create(service);
    }
}

void GameManager::InitializeGame() {
    // The record doubles as the "already loaded" mark: later calls find it and do not load the
    // progress again.
    if (!SaveData::Instance.Get()) {
        SaveData::Instance = std::make_unique<SaveData>();
        Lumo_SaveSystem::LoadProgress();
    }
    // Only subscribers already added are run, so a screen must subscribe before it calls
    // InitializeGame.
    if (!OnGameInitialized.Empty()) {
        OnGameInitialized.Invoke();
    }
}

bool GameManager::IsSFXControllerAvailable() {
    return ISoundController::Instance() != nullptr;
}

void GameManager::InitializeGC() {
    // Cleared first, so that a failed search does not leave the previous scene's controller in
    // place.
    GC = nullptr;
    engine::GameObject* holder = engine::GameObject::FindWithTag("GameController");
    if (holder != nullptr) {
        for (const auto& component : holder->Components()) {
            // The first live component that implements the interface wins; one already marked for
            // destruction is passed over.
            if (!component->IsDestroyPending() &&
                dynamic_cast<IGameController*>(component.get()) != nullptr) {
                GC = component.get();
                return;
            }
        }
    }
    engine::Debug::LogWarning(
        "GameManager.InitializeGC: no game controller on an object tagged \"GameController\"");
}

IGameController* GameManager::Controller(const char* operation) const {
    engine::Component* component = GC.Get();
    if (component != nullptr && !component->IsDestroyPending()) {
        return dynamic_cast<IGameController*>(component);
    }
    engine::Debug::LogWarning(std::string("GameManager.") + operation +
                              ": there is no game controller (no gameplay scene is loaded); nothing done");
    return nullptr;
}

void GameManager::ObjectiveComplete() {
    IGameController* controller = Controller("ObjectiveComplete");
    // A negative count switches objective reports off: no countdown and no level check.
    if (controller == nullptr || Objectives < 0) {
        return;
    }
    // At 0 the level is still checked: the controller decides what a surplus objective means.
    if (Objectives > 0) {
        // With Objectives at 1, this report brings it to 0 before the controller is asked; a
        // further report leaves it at 0 and asks again.
        --Objectives;
    }
    controller->CheckLevelStatus(0);
}

void GameManager::GameLoose(int reasonIndex) {
    IGameController* controller = Controller("GameLoose");
    if (controller == nullptr) {
        return;
    }
    if (CurrentGameState == GameState::GameLoose) {
        engine::Debug::LogWarning("Game loose is being called multiple times !");
        return;
    }
    // Set before the call, so a loss reported again from inside CheckLevelStatus stops at the
    // check above.
    CurrentGameState = GameState::GameLoose;
    controller->CheckLevelStatus(reasonIndex);
}

void GameManager::SwitchPlayer(int index, bool active) {
    if (IGameController* controller = Controller("SwitchPlayer")) {
        controller->SwitchPlayer(index, active);
    }
}

void GameManager::PauseTimer() {
    CurrentGameState = GameState::GamePaused;
}

void GameManager::ResumeTimer() {
    CurrentGameState = GameState::GameResumed;
}
