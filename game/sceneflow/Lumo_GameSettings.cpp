#include "game/sceneflow/Lumo_GameSettings.h"

#include <memory>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/ISoundController.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"

ENGINE_REGISTER_COMPONENT(Lumo_GameSettings)

void Lumo_GameSettings::OnEnable() {
    LoadStoredValues();
}

void Lumo_GameSettings::LoadStoredValues() {
    const SaveData* save = SaveData::Instance.Get().get();
    if (!save) {
        // Opened before any screen initialised the session (a panel left active in a scene file):
        // there is nothing saved yet, so the sliders keep what they show.
        return;
    }
    // SetValue notifies when the value changes: the mixer then receives the saved values again.
    if (engine::Slider* music = MusicSlider.Get()) {
        music->SetValue(save->MusicVolume);
    }
    if (engine::Slider* sfx = SFXSlider.Get()) {
        sfx->SetValue(save->SFXVolume);
    }
}

void Lumo_GameSettings::SetMusicVolume() {
    if (GameManager::IsSFXControllerAvailable() && MusicSlider) {
        ISoundController::Instance()->SetMusicVolume(MusicSlider->value());
    }
}

void Lumo_GameSettings::SetSFXVolume() {
    if (GameManager::IsSFXControllerAvailable() && SFXSlider) {
        ISoundController::Instance()->SetSFXVolume(SFXSlider->value());
    }
}

void Lumo_GameSettings::SaveSettings() {
    SaveData* save = SaveData::Instance.Get().get();
    if (save) {
        if (MusicSlider) {
            save->MusicVolume = MusicSlider->value();
        }
        if (SFXSlider) {
            save->SFXVolume = SFXSlider->value();
        }
        Lumo_SaveSystem::SaveProgress();
    } else {
        engine::Debug::LogWarning("Lumo_GameSettings.SaveSettings: the session has no save record yet; "
                                  "the volumes are not saved");
    }
    gameObject().SetActive(false);
}

void Lumo_GameSettings::DiscardSettings() {
    LoadStoredValues();
    if (GameManager::IsSFXControllerAvailable()) {
        ISoundController::Instance()->LoadDefaultVolumes();
    }
    gameObject().SetActive(false);
}
