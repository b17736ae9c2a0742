/*
 * Forwards calls from scene buttons and events to the session singleton and keeps no state of its
 * own; only the store request goes elsewhere, and it may find nobody to answer.
 */
#include "game/gameplay/Lumo_Demo.h"

#include "engine/core/Debug.h"
#include "engine/data/ComponentRegistry.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/IStoreController.h"

ENGINE_REGISTER_COMPONENT(Lumo_Demo)

void Lumo_Demo::TaskComplete() {
    GameManager::Instance().ObjectiveComplete();
}

void Lumo_Demo::GameLoose(int index) {
    GameManager::Instance().GameLoose(index);
}

void Lumo_Demo::PauseTimer() {
    GameManager::Instance().PauseTimer();
}

void Lumo_Demo::ResumeTimer() {
    GameManager::Instance().ResumeTimer();
}

void Lumo_Demo::SwitchPlayer(int index) {
    GameManager::Instance().SwitchPlayer(index, true);
}

void Lumo_Demo::OpenStore() {
    // This instance is checked because it can be null; the return keeps the warning for that case.
    if (IStoreController* store = IStoreController::Instance()) {
        store->OpenStore(false);
        return;
    }
    engine::Debug::LogWarning("StoreManager Instace not found !");
}
