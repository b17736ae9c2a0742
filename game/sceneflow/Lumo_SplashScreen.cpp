#include "game/sceneflow/Lumo_SplashScreen.h"

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/data/ComponentRegistry.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/ISoundController.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/sceneflow/FadeSystem.h"

ENGINE_REGISTER_COMPONENT(Lumo_SplashScreen)

void Lumo_SplashScreen::Start() {
    engine::Application::SetTargetFrameRate(60);
    GameManager::Instance().OnGameInitialized.Add(this, &Lumo_SplashScreen::InitializeController);
    // InitializeController runs inside this call, so the volumes are in the mixer before the jingle.
    GameManager::Instance().InitializeGame();
    if (GameManager::IsSFXControllerAvailable()) {
        ISoundController::Instance()->PlaySingleSFX(SoundType::GameSplash);
    }
}

void Lumo_SplashScreen::InitializeController() {
    if (GameManager::IsSFXControllerAvailable()) {
        ISoundController::Instance()->LoadDefaultVolumes();
    }
    StartCoroutine(StartGame());
    GameManager::Instance().OnGameInitialized.Remove(this, &Lumo_SplashScreen::InitializeController);

    // One unlock record per configured player: a first launch gets them all with only the first
    // open; a game that gained players gets locked ones appended; surplus records stay.
    std::vector<PlayerData>& players = SaveData::Instance.Get()->PlayersData;
    const int total = LumoSettings::GetTotalPlayers();
    const auto count = static_cast<int>(players.size());
    if (count == 0 && total >= 1) {
        players.emplace_back(true);
        for (int i = 1; i < total; ++i) {
            players.emplace_back(false);
        }
    } else if (count >= 1 && count < total) {
        for (int i = count; i < total; ++i) {
            players.emplace_back(false);
        }
    }
    Lumo_SaveSystem::SaveProgress();
}

engine::Coroutine Lumo_SplashScreen::StartGame() {
    // Real time: a time scale of 0 must not keep the game on the splash.
    co_await engine::WaitForSecondsRealtime(WaitTime);
    LoadNextScene();
}

void Lumo_SplashScreen::LoadNextScene() {
    GameManager::Instance().SessionStartScene = Scenes::SplashScreen;
    if (FadeSystem* fade = FadeSystem::Instance()) {
        fade->LoadScene(std::string(engine::EnumToString(NextScene)));
    }
}
