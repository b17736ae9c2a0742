// ISoundController: the game's sound player as the screens and the session see it. The sound
// controller (game/sceneflow, Lumo_SFXController) implements it and publishes itself when it wakes,
// so any layer can play music and effects without including the scene-flow layer:
//
//     if (GameManager::IsSFXControllerAvailable()) {
//         ISoundController::Instance()->PlaySingleSFX(SoundType::ButtonPressed);
//     }
#pragma once

#include "game/foundation/Enums.h"
#include "game/foundation/ServiceSlot.h"

class ISoundController {
public:
    // The live sound controller, or null (none in the scenes yet, or its object is being destroyed).
    static ISoundController* Instance() { return slot.Get(); }
    // Called by an implementation at Awake once it is the instance that stays.
    template <class C> static void Publish(C& controller) { slot.Publish(controller); }

    // Music loops by SoundType (MenusMusic keeps playing when it already is the loop).
    virtual void PlayMusicLoop(SoundType audioType) = 0;
    // Fades the music out and the given loop in, in real time.
    virtual void CrossFadeMusicLoop(SoundType audioType) = 0;
    virtual void PauseMusicLoop() = 0;
    virtual void ResumMusicLoop() = 0;
    virtual void StopMusicLoop() = 0;
    // One effect by SoundType; a new effect cuts off the one still playing.
    virtual void PlaySingleSFX(SoundType audioType) = 0;
    // The mixer's "MusicVolume" / "SFXVolume", exactly as given.
    virtual void SetMusicVolume(float volume) = 0;
    virtual void SetSFXVolume(float volume) = 0;
    // The saved volumes into the mixer.
    virtual void LoadDefaultVolumes() = 0;
    virtual void Initialize() = 0;
    // True while the menu music is the current loop.
    virtual bool IsMenuMusicPlaying() const = 0;

protected:
    ~ISoundController() = default;

private:
    static inline ServiceSlot<ISoundController> slot{};
};
