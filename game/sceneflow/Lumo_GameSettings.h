// Lumo_GameSettings: the audio settings panel of the main menu and of the gameplay screen (the
// prefab "Quorvane/Lumoworks/SettingsPanel"). Opening it sets the music and effects sliders from
// the save; moving a slider changes that volume live through the sound controller; Save writes both
// to the save file, Discard puts the sliders and the mixer back to the saved values. Both close the
// panel. The slider values are the saved and the mixer's values (decibels, -80 to 0), unconverted.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/ui/Slider.h"

class Lumo_GameSettings final : public engine::Behaviour {
public:
    engine::Ref<engine::Slider> MusicSlider; // its change event calls SetMusicVolume
    engine::Ref<engine::Slider> SFXSlider;   // its change event calls SetSFXVolume

    void SetMusicVolume();
    void SetSFXVolume();
    void SaveSettings();
    void DiscardSettings();

    template <class V> void Reflect(V& v) {
        v.Field("MusicSlider", MusicSlider);
        v.Field("SFXSlider", SFXSlider);
        v.Method("SetMusicVolume", &Lumo_GameSettings::SetMusicVolume);
        v.Method("SetSFXVolume", &Lumo_GameSettings::SetSFXVolume);
        v.Method("SaveSettings", &Lumo_GameSettings::SaveSettings);
        v.Method("DiscardSettings", &Lumo_GameSettings::DiscardSettings);
    }

protected:
    void OnEnable() override;

private:
    void LoadStoredValues();
};
