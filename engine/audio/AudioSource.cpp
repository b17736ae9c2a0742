/*
 * Keeps the playback state of one source in clip frames and mirrors it to mixer voices through
 * AudioSystem. Play and PlayOneShot register the source and request voices; Advance then moves the
 * positions and decides when a sound is over, and PushVoices sends the current gain, rate and
 * pause state. The position kept here, not the device, determines isPlaying and time, so they work
 * the same without any output. Voice ids link the two sides, with 0 meaning no main voice.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT_AS(engine::AudioSource, "AudioSource")

namespace engine {

namespace {
// Sources are part of their object: one on an active object can be played before its own OnEnable
// has run (a controller earlier in the same scene file), as in the engines people know.
bool CanPlay(const AudioSource& source) {
    return source.enabled() && !source.IsDestroyPending() && source.gameObject().activeInHierarchy();
}

// Null when there is no current world or its audio service was never created; callers then just
// reset their own state.
AudioSystem* ExistingSystem() {
    // Stopping never creates the service (a world that is closing must not open a device).
    World* world = World::Current();
    return world != nullptr ? world->FindService<AudioSystem>() : nullptr;
}
} // namespace

void AudioSource::OnEnable() {
    AudioSystem::Get().Register(*this);
    if (playOnAwake && clip) {
        Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
    if (AudioSystem* system = ExistingSystem()) {
        system->Unregister(*this);
    }
}

void AudioSource::Play() {
    if (!CanPlay(*this)) {
        Debug::LogWarning("Can not play a disabled audio source ('" + gameObject().name + "')");
        return;
    }
    AudioClip* playClip = clip.Get();
    AudioSystem& system = AudioSystem::Get();
    // Play can run before OnEnable, and an unregistered source would never be advanced.
    // Registering twice is harmless because duplicates are ignored.
    system.Register(*this);
    EndMainVoice();
    // Must precede ParamsFor, which reads this flag; otherwise restarting a paused source would
    // start a paused voice. The old sound has ended by now even if there is no clip to play.
    pausedSelf = false;
    if (playClip == nullptr) {
        return;
    }
    playing = true;
    // Remembers what was started, so that Advance notices when `clip` is replaced.
    voiceClip = playClip;
    voice = system.StartVoice(*playClip, ParamsFor(1.0f, loop, AudioListener::pause));
}

void AudioSource::PlayOneShot(AudioClip* oneShotClip, float volumeScale) {
    if (oneShotClip == nullptr) {
        Debug::LogWarning("PlayOneShot was called with a null AudioClip ('" + gameObject().name + "')");
        return;
    }
    if (!CanPlay(*this)) {
        Debug::LogWarning("Can not play a disabled audio source ('" + gameObject().name + "')");
        return;
    }
    AudioSystem& system = AudioSystem::Get();
    system.Register(*this);
    OneShot shot;
    shot.clip = oneShotClip;
    // Negative scales become 0, and so does NaN, because std::max returns its first argument when
    // the comparison is false. There is no upper limit.
    shot.volumeScale = std::max(0.0f, volumeScale);
    // The source's own pause is left as it is, so a one-shot added to a paused source waits for
    // UnPause.
    shot.voice = system.StartVoice(*oneShotClip, ParamsFor(shot.volumeScale, false, AudioListener::pause));
    oneShots.push_back(shot);
}

void AudioSource::Pause() {
    // An idle source ignores Pause, so the flag cannot linger and hold back a one-shot played
    // later.
    if (playing || !oneShots.empty()) {
        pausedSelf = true;
    }
}

void AudioSource::UnPause() {
    pausedSelf = false;
}

void AudioSource::Stop() {
    EndMainVoice();
    if (AudioSystem* system = ExistingSystem()) {
        for (const OneShot& shot : oneShots) {
            system->StopVoice(shot.voice);
        }
    }
    oneShots.clear();
    pausedSelf = false;
}

// Ends only the clip started by Play; one-shots carry on. Resetting all four fields together makes
// time() and timeSamples() return 0, and calling it with nothing playing is harmless.
void AudioSource::EndMainVoice() {
    if (voice != 0) {
        if (AudioSystem* system = ExistingSystem()) {
            system->StopVoice(voice);
        }
    }
    voice = 0;
    voiceClip = nullptr;
    playing = false;
    position = 0.0;
}

float AudioSource::time() const {
    const AudioClip* current = voiceClip.Get();
    return current != nullptr ? static_cast<float>(position / current->frequency()) : 0.0f;
}

// A pitch of 0 or below freezes the position without ending the sound; a pitch that is not finite
// plays at normal speed.
float AudioSource::Rate() const {
    return std::isfinite(pitch) ? std::clamp(pitch, 0.0f, 3.0f) : 1.0f;
}

// Volume 0.8 into a group at -20 dB with the listener at 0.5 gives 0.8 * 0.1 * 0.5 = 0.04. A
// volume that is not finite counts as silence.
float AudioSource::EffectiveGain() const {
    if (mute) {
        return 0.0f;
    }
    float gain = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    if (const AudioMixerGroup* group = outputAudioMixerGroup.Get()) {
        gain *= group->Gain();
    }
    const float listener = AudioListener::volume;
    gain *= std::isfinite(listener) ? std::clamp(listener, 0.0f, 1.0f) : 0.0f;
    return gain;
}

VoiceParams AudioSource::ParamsFor(float volumeScale, bool voiceLoops, bool listenerPaused) const {
    VoiceParams params;
    params.gain = EffectiveGain() * volumeScale;
    params.rate = Rate();
    params.loop = voiceLoops;
    params.paused = pausedSelf || (listenerPaused && !ignoreListenerPause);
    return params;
}

void AudioSource::Advance(double seconds, bool listenerPaused) {
    // Same condition as `paused` in ParamsFor; the two must agree, or the position kept here would
    // drift from what is heard.
    if (pausedSelf || (listenerPaused && !ignoreListenerPause)) {
        return;
    }
    const double rate = Rate();
    if (playing) {
        const AudioClip* playingClip = voiceClip.Get();
        if (playingClip == nullptr || clip != voiceClip) {
            EndMainVoice(); // the clip was replaced (or is gone): that sound is over
        } else {
            // At 44100 Hz and pitch 1.5, a frame of 0.02 s moves the position by 0.02 * 1.5 *
            // 44100 = 1323 sample frames.
            position += seconds * rate * playingClip->frequency();
            const double length = static_cast<double>(playingClip->samples());
            if (position >= length) {
                if (loop) {
                    // Keeps the overshoot, even over several rounds: position 2300 in a clip of
                    // 1000 frames becomes 300.
                    position = std::fmod(position, length);
                } else {
                    EndMainVoice();
                }
            }
        }
    }
    for (auto it = oneShots.begin(); it != oneShots.end();) {
        const AudioClip* shotClip = it->clip.Get();
        if (shotClip != nullptr) {
            it->position += seconds * rate * shotClip->frequency();
        }
        if (shotClip == nullptr || it->position >= static_cast<double>(shotClip->samples())) {
            if (AudioSystem* system = ExistingSystem()) {
                system->StopVoice(it->voice);
            }
            // erase returns the next element, so the iterator is advanced only in the other
            // branch.
            it = oneShots.erase(it);
        } else {
            ++it;
        }
    }
}

// Sent whether or not anything changed, so edits to public fields such as volume or loop reach the
// voices without setters.
void AudioSource::PushVoices(AudioSystem& system, bool listenerPaused) {
    if (playing) {
        system.UpdateVoice(voice, ParamsFor(1.0f, loop, listenerPaused));
    }
    for (const OneShot& shot : oneShots) {
        system.UpdateVoice(shot.voice, ParamsFor(shot.volumeScale, false, listenerPaused));
    }
}

} // namespace engine
