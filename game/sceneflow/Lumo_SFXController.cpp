#include "game/sceneflow/Lumo_SFXController.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"
#include "game/foundation/SaveData.h"

ENGINE_REGISTER_COMPONENT(Lumo_SFXController)

namespace {

engine::PersistentSingleton<Lumo_SFXController> singleton;

} // namespace

Lumo_SFXController* Lumo_SFXController::Instance() {
    return singleton.Get();
}

void Lumo_SFXController::Awake() {
    if (!singleton.Claim(*this)) {
        return;
    }
    ISoundController::Publish(*this);
    // The splash's jingle and the menus' music are the first sounds of every start: their conversion
    // to the mix format runs beside the rest of the loading instead of inside their first play.
    for (engine::AudioClip* first : {SplashScreen.Get(), MenusMusic.Get()}) {
        if (first != nullptr) {
            first->PrepareInBackground();
        }
    }
    // Scene data that forgot a source or the mixer: say so once; the operations then skip that part.
    for (const auto& [field, missing] :
         {std::pair{"BGAudioSource", !BGAudioSource}, std::pair{"SFXAudioSource", !SFXAudioSource},
          std::pair{"SoundMixer", !SoundMixer}}) {
        if (missing) {
            engine::Debug::LogWarning(std::string("Lumo_SFXController on '") + gameObject().name +
                                      "': " + field + " is not set; that part of the sound is skipped");
        }
    }
}

void Lumo_SFXController::PlayMusicLoop(SoundType audioType) {
    engine::AudioSource* music = BGAudioSource.Get();
    if (music == nullptr) {
        return;
    }
    switch (audioType) {
    case SoundType::GamePlayMusic:
        music->clip = GamePlayMusic;
        music->Play();
        break;
    case SoundType::MenusMusic:
        if (Initialized) {
            return; // the menu music keeps playing from one menu scene to the next
        }
        Initialized = true;
        music->volume = MenusMusicVolume;
        music->clip = MenusMusic;
        music->Play();
        break;
    default:
        break;
    }
}

void Lumo_SFXController::CrossFadeMusicLoop(SoundType audioType) {
    engine::Ref<engine::AudioClip> clip;
    if (audioType == SoundType::GamePlayMusic) {
        Initialized = false;
        clip = GamePlayMusic;
    } else if (audioType == SoundType::MenusMusic) {
        clip = MenusMusic;
    }
    StartCoroutine(FadeSwitchAudio(SoundFadeDuration, FadeType::Out, clip));
}

engine::Coroutine Lumo_SFXController::FadeSwitchAudio(float timer, FadeType fadeType,
                                                      engine::Ref<engine::AudioClip> clip) {
    const float start = fadeType == FadeType::In ? 0.0f : 1.0f;
    // A duration of 0 (or less) would make the step infinite and the wait below endless, so the
    // music would never switch: such a leg ends at once instead.
    if (timer > 0.0f && std::isfinite(timer)) {
        const float step = 1.0f / timer;
        float progress = 0.0f;
        do {
            progress += step * engine::Time::unscaledDeltaTime();
            if (engine::AudioSource* music = BGAudioSource.Get()) {
                music->volume = start + (GamePlayVolume - start) * std::clamp(progress, 0.0f, 1.0f);
            }
            co_await engine::WaitForSecondsRealtime(step * engine::Time::unscaledDeltaTime());
        } while (progress <= 1.0f);
    } else if (engine::AudioSource* music = BGAudioSource.Get()) {
        music->volume = GamePlayVolume;
    }
    if (fadeType == FadeType::Out) {
        if (engine::AudioSource* music = BGAudioSource.Get()) {
            music->clip = clip;
            music->Play();
        }
        StartCoroutine(FadeSwitchAudio(SoundFadeDuration, FadeType::In, clip));
    }
}

void Lumo_SFXController::PauseMusicLoop() {
    if (engine::AudioSource* music = BGAudioSource.Get()) {
        music->Pause();
    }
}

void Lumo_SFXController::ResumMusicLoop() {
    if (engine::AudioSource* music = BGAudioSource.Get()) {
        music->UnPause();
    }
}

void Lumo_SFXController::StopMusicLoop() {
    Initialized = false;
    if (engine::AudioSource* music = BGAudioSource.Get()) {
        music->Stop();
    }
}

void Lumo_SFXController::PlaySingleSFX(SoundType audioType) {
    engine::AudioSource* effects = SFXAudioSource.Get();
    if (effects == nullptr) {
        return;
    }
    switch (audioType) {
    case SoundType::GameSplash:
        effects->clip = SplashScreen;
        break;
    case SoundType::LevelComplete:
        effects->clip = LevelComplete;
        break;
    case SoundType::LevelFailed:
        effects->clip = LevelFailed;
        break;
    case SoundType::ButtonPressed:
        effects->clip = ButtonPress;
        break;
    case SoundType::CountDown:
        effects->clip = CountDown;
        break;
    case SoundType::VirtualItemPurchased:
        effects->clip = VirtualItemPurchase;
        break;
    default:
        break; // a music kind: the last effect is played again
    }
    effects->Play();
}

void Lumo_SFXController::SetMixer(const char* parameter, float volume) {
    if (engine::AudioMixer* mixer = SoundMixer.Get()) {
        if (!mixer->SetFloat(parameter, volume)) {
            engine::Debug::LogWarning(std::string("Lumo_SFXController: the mixer '") + mixer->resourcePath +
                                      "' does not take " + parameter + " = " + std::to_string(volume));
        }
    }
}

void Lumo_SFXController::SetMusicVolume(float volume) {
    SetMixer("MusicVolume", volume);
}

void Lumo_SFXController::SetSFXVolume(float volume) {
    SetMixer("SFXVolume", volume);
}

void Lumo_SFXController::LoadDefaultVolumes() {
    const SaveData* save = SaveData::Instance.Get().get();
    if (save == nullptr) {
        return; // before the first InitializeGame there is nothing saved to apply
    }
    SetMusicVolume(save->MusicVolume);
    SetSFXVolume(save->SFXVolume);
}

void Lumo_SFXController::Initialize() {
    LoadDefaultVolumes();
}
