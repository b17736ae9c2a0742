/*
 * Connects the world's sources to the audio device once per frame. Sources register themselves and
 * queue voice starts, updates and stops; EarlyFrame advances their playback time, and EndFrame
 * adds the latest parameters and applies the whole queue under one device lock. Nothing queued is
 * heard before that. After Shutdown the queue takes no more changes, while time can still advance.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"

namespace engine {

AudioSystem::AudioSystem() {
    std::string note;
    device = std::make_unique<AudioDevice>(World::Require().Config().headless, note);
    if (!note.empty()) {
        // Not an error: sound is optional, and playback time advances without a device.
        Debug::Log(note);
    }
}

AudioSystem::~AudioSystem() {
    device->Close();
}

AudioSystem& AudioSystem::Get() {
    return World::Require().Service<AudioSystem>();
}

// Keeps one entry per source, since a second one would advance it twice per frame.
void AudioSystem::Register(AudioSource& source) {
    const Ref<AudioSource> ref(&source);
    if (std::find(sources.begin(), sources.end(), ref) == sources.end()) {
        sources.push_back(ref);
    }
}

void AudioSystem::Unregister(AudioSource& source) {
    const Ref<AudioSource> ref(&source);
    sources.erase(std::remove(sources.begin(), sources.end(), ref), sources.end());
}

std::uint64_t AudioSystem::StartVoice(const AudioClip& clip, const VoiceParams& params) {
    // An id is handed out even after shutdown, so callers need no special case; the voice behind
    // it just never starts.
    const std::uint64_t id = nextVoice++;
    if (!closed) {
        // The change carries the samples themselves, so applying it later does not need the clip.
        changes.push_back(Change{Change::Kind::Start, id, clip.Pcm(), params});
    }
    return id;
}

void AudioSystem::UpdateVoice(std::uint64_t voice, const VoiceParams& params) {
    if (!closed) {
        changes.push_back(Change{Change::Kind::Update, voice, nullptr, params});
    }
}

void AudioSystem::StopVoice(std::uint64_t voice) {
    if (!closed) {
        changes.push_back(Change{Change::Kind::Stop, voice, nullptr, {}});
    }
}

void AudioSystem::EarlyFrame() {
    const double seconds = World::Require().TimeValues().unscaledDeltaTime;
    const bool listenerPaused = AudioListener::pause;
    // Drops null references first. Advance may queue stops but does not register or unregister
    // sources, so the loop below can walk the list directly.
    sources.erase(std::remove(sources.begin(), sources.end(), nullptr), sources.end());
    for (const Ref<AudioSource>& ref : sources) {
        if (AudioSource* source = ref.Get(); source != nullptr && !source->IsDestroyPending()) {
            source->Advance(seconds, listenerPaused);
        }
    }
}

void AudioSystem::EndFrame() {
    if (closed) {
        return;
    }
    const bool listenerPaused = AudioListener::pause;
    for (const Ref<AudioSource>& ref : sources) {
        if (AudioSource* source = ref.Get()) {
            // These updates land behind the starts queued earlier in the frame, so a new voice
            // exists before its first update.
            source->PushVoices(*this, listenerPaused);
        }
    }
    if (changes.empty()) {
        return;
    }
    bool refused = false;
    device->WithVoices([&](VoiceMixer& voices) {
        for (Change& change : changes) {
            switch (change.kind) {
            case Change::Kind::Start:
                // The |= still calls Start for every change after a refusal, so one refused voice
                // does not keep later ones from being tried.
                refused |= !voices.Start(change.voice, std::move(change.pcm), change.params);
                break;
            case Change::Kind::Update:
                voices.Update(change.voice, change.params);
                break;
            case Change::Kind::Stop:
                voices.Stop(change.voice);
                break;
            }
        }
    });
    changes.clear();
    // Logged after the device lock is released, so the audio callback does not wait for it, and
    // only once per system.
    if (refused && !warnedFull) {
        warnedFull = true;
        Debug::LogWarning("audio: more than " + std::to_string(VoiceMixer::kMaxVoices) +
                          " sounds at once; the newest are not heard");
    }
}

void AudioSystem::Shutdown() {
    // Set first, so that sources stopping later in the teardown queue nothing.
    closed = true;
    changes.clear();
    device->Close();
    // Works on the closed device because its lock does nothing without an open output; by now the
    // callback has stopped, and the voices can let go of their samples.
    device->WithVoices([](VoiceMixer& voices) { voices.Clear(); });
}

std::vector<VoiceMixer::VoiceInfo> AudioSystem::Voices() const {
    std::vector<VoiceMixer::VoiceInfo> infos;
    // Filled under the device lock. Changes still waiting for EndFrame do not show up here.
    device->WithVoices([&](const VoiceMixer& voices) { infos = voices.Voices(); });
    return infos;
}

} // namespace engine
