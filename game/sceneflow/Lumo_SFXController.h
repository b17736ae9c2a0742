// Lumo_SFXController: the game's one sound player. It owns a music source (configured to loop) and
// an effects source, and the mixer whose exposed "MusicVolume" and "SFXVolume" set the two volumes
// in decibels. Screens ask it for a loop or an effect by SoundType, after asking
// GameManager::IsSFXControllerAvailable(), through ISoundController (game/foundation), which it
// implements and publishes when it wakes; on the way into a level it cross-fades the music in
// real time.
//
// It lives on an object of the splash scene that it keeps across scene loads; a second copy
// destroys its own object at creation.
#pragma once

#include <cstdint>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"
#include "game/foundation/ISoundController.h"

class Lumo_SFXController final : public engine::Behaviour, public ISoundController {
public:
    enum class FadeType : int32_t { In = 0, Out = 1 };

    // --- configured ------------------------------------------------------------------------------
    float SoundFadeDuration = 0.5f; // seconds, the duration parameter of each half of the cross-fade
    engine::Ref<engine::AudioClip> SplashScreen;
    engine::Ref<engine::AudioClip> MenusMusic;
    engine::Ref<engine::AudioClip> GamePlayMusic;
    float MenusMusicVolume = 1.0f; // source volume when the menu music starts
    float GamePlayVolume = 1.0f;   // where both legs of the cross-fade end
    engine::Ref<engine::AudioClip> LevelComplete;
    engine::Ref<engine::AudioClip> LevelFailed;
    engine::Ref<engine::AudioClip> CountDown;
    engine::Ref<engine::AudioClip> ButtonPress;
    engine::Ref<engine::AudioClip> VirtualItemPurchase;
    engine::Ref<engine::AudioSource> BGAudioSource;
    engine::Ref<engine::AudioSource> SFXAudioSource;
    engine::Ref<engine::AudioMixer> SoundMixer;

    // True while the menu music is the current loop, so that the next menu does not restart it.
    bool Initialized = false;

    // The live controller, or null (also while its object is being destroyed).
    static Lumo_SFXController* Instance();

    void PlayMusicLoop(SoundType audioType) override;
    void CrossFadeMusicLoop(SoundType audioType) override;
    void PauseMusicLoop() override;
    void ResumMusicLoop() override;
    void StopMusicLoop() override;
    void PlaySingleSFX(SoundType audioType) override;
    // Write the value to the mixer exactly as given (decibels, the sliders' own scale).
    void SetMusicVolume(float volume) override;
    void SetSFXVolume(float volume) override;
    // Push the saved volumes to the mixer.
    void LoadDefaultVolumes() override;
    void Initialize() override;
    bool IsMenuMusicPlaying() const override { return Initialized; }

    template <class V> void Reflect(V& v) {
        v.Field("SoundFadeDuration", SoundFadeDuration);
        v.Field("SplashScreen", SplashScreen);
        v.Field("MenusMusic", MenusMusic);
        v.Field("GamePlayMusic", GamePlayMusic);
        v.Field("MenusMusicVolume", MenusMusicVolume);
        v.Field("GamePlayVolume", GamePlayVolume);
        v.Field("LevelComplete", LevelComplete);
        v.Field("LevelFailed", LevelFailed);
        v.Field("CountDown", CountDown);
        v.Field("ButtonPress", ButtonPress);
        v.Field("VirtualItemPurchase", VirtualItemPurchase);
        v.Field("BGAudioSource", BGAudioSource);
        v.Field("SFXAudioSource", SFXAudioSource);
        v.Field("SoundMixer", SoundMixer);
        v.Method("PauseMusicLoop", &Lumo_SFXController::PauseMusicLoop);
        v.Method("ResumMusicLoop", &Lumo_SFXController::ResumMusicLoop);
        v.Method("StopMusicLoop", &Lumo_SFXController::StopMusicLoop);
        v.Method("SetMusicVolume", &Lumo_SFXController::SetMusicVolume);
        v.Method("SetSFXVolume", &Lumo_SFXController::SetSFXVolume);
        v.Method("LoadDefaultVolumes", &Lumo_SFXController::LoadDefaultVolumes);
    }

protected:
    void Awake() override;

private:
    engine::Coroutine FadeSwitchAudio(float timer, FadeType fadeType, engine::Ref<engine::AudioClip> clip);
    void SetMixer(const char* parameter, float volume);
};
