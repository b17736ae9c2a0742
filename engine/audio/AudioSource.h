// AudioSource: plays clips into a mixer group. Playback time is kept by the frame loop (AudioSystem
// advances every source by the frame's real delta before Update), so `time()` and `isPlaying()`
// change only between frames and a headless run on the manual clock is exactly repeatable. The time
// scale does not slow sound down.
//
// Fields in scene files:
//   "clip": {"asset": "Sounds/Menu"}, "outputAudioMixerGroup": {"asset": "Audio/GameMixer",
//   "group": "Music"}, "volume": 0.8, "pitch": 1, "loop": true, "playOnAwake": true, "mute": false,
//   "ignoreListenerPause": false
//
// A source stops when it is disabled or its object is deactivated or destroyed; one with
// playOnAwake starts again each time it becomes enabled.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixerGroup.h"
#include "engine/audio/VoiceMixer.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace engine {

class AudioSystem;

class AudioSource final : public Behaviour {
public:
    Ref<AudioClip> clip;                        // what Play plays; replacing it stops the playing one
    Ref<AudioMixerGroup> outputAudioMixerGroup; // null: straight to the output
    float volume = 1.0f;                        // 0..1
    float pitch = 1.0f;                         // playback speed, 0..3
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;                // silent, but time goes on
    bool ignoreListenerPause = false; // keeps playing under AudioListener::pause (menu clicks)

    template <class V> void Reflect(V& v) {
        v.Field("clip", clip);
        v.Field("outputAudioMixerGroup", outputAudioMixerGroup);
        v.Field("volume", volume);
        v.Field("pitch", pitch);
        v.Field("loop", loop);
        v.Field("playOnAwake", playOnAwake);
        v.Field("mute", mute);
        v.Field("ignoreListenerPause", ignoreListenerPause);
        v.Method("Play", &AudioSource::Play);
        v.Method("Pause", &AudioSource::Pause);
        v.Method("UnPause", &AudioSource::UnPause);
        v.Method("Stop", &AudioSource::Stop);
    }

    // Plays `clip` from its start (restarting it if it was playing or paused). A disabled source, or
    // one on an inactive object, only logs a warning; without a clip nothing happens.
    void Play();
    // Plays `oneShotClip` once on top of whatever plays, at volume * volumeScale, without touching
    // `clip` or `time()`. Stop and Pause act on one-shots too.
    void PlayOneShot(AudioClip* oneShotClip, float volumeScale = 1.0f);
    // Holds playback where it is; UnPause goes on from there.
    void Pause();
    void UnPause();
    // Ends everything this source plays and rewinds it.
    void Stop();

    // Playing (its clip or a one-shot) and not paused by Pause(). The global pause leaves it true.
    bool isPlaying() const { return (playing || !oneShots.empty()) && !pausedSelf; }
    // Playback position of `clip` in seconds (0 when stopped).
    float time() const;
    // The same in sample frames of the clip.
    int timeSamples() const { return static_cast<int>(position); }

    // The gain the clip is mixed with: volume, times the linear gains of the output group and its
    // parents, times AudioListener::volume; 0 when muted.
    float EffectiveGain() const;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AudioSystem;
    struct OneShot {
        std::uint64_t voice = 0;
        Ref<AudioClip> clip;
        double position = 0.0;
        float volumeScale = 1.0f;
    };

    // Called by AudioSystem: before Update, by the frame's real delta; at the end of the frame, to
    // hand the current gains to the device.
    void Advance(double seconds, bool listenerPaused);
    void PushVoices(AudioSystem& system, bool listenerPaused);
    VoiceParams ParamsFor(float volumeScale, bool voiceLoops, bool listenerPaused) const;
    float Rate() const;
    void EndMainVoice();

    bool playing = false;
    bool pausedSelf = false;
    double position = 0.0; // sample frames of the clip
    std::uint64_t voice = 0;
    Ref<AudioClip> voiceClip;
    std::vector<OneShot> oneShots;
};

} // namespace engine
