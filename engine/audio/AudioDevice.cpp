#include "engine/audio/AudioDevice.h"

#include <mutex>

#include <SDL.h>

namespace engine {

namespace {

// SDL's audio subsystem and its driver choice are process-wide, whatever worlds exist: counted here,
// under one lock, because tests create and close worlds in quick succession.
struct SdlAudioUsers {
    std::mutex lock;
    int users = 0;
};
SdlAudioUsers& Users() {
    static SdlAudioUsers users; // process-wide by nature (SDL itself is): not game or world state
    return users;
}

bool InitSubsystem(bool dummy) {
    if (dummy) {
        // Overrides an SDL_AUDIODRIVER from the environment: headless runs never make a sound.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    } else {
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

bool IsDummy() {
    const char* current = SDL_GetCurrentAudioDriver();
    return current != nullptr && SDL_strcmp(current, "dummy") == 0;
}

} // namespace

AudioDevice::AudioDevice(bool headless, std::string& note) {
    SdlAudioUsers& shared = Users();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.users == 0) {
        bool ok = InitSubsystem(headless);
        if (!ok && !headless) {
            note =
                std::string("audio: no sound driver works (") + SDL_GetError() + "); using the dummy driver";
            ok = InitSubsystem(true);
        }
        if (!ok) {
            note = std::string("audio: SDL audio cannot start (") + SDL_GetError() +
                   "); playing without a device";
            return;
        }
    }
    ++shared.users;
    holdsSubsystem = true;
    const auto release = [&] {
        holdsSubsystem = false;
        if (--shared.users == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    };
    if (headless && !IsDummy()) {
        // Someone else started SDL audio on a real driver: a headless world stays silent rather than
        // play aloud.
        note = "audio: SDL audio already runs on a sound driver; this headless world plays without a device";
        release();
        return;
    }

    SDL_AudioSpec want{};
    want.freq = kMixFrequency;
    want.format = AUDIO_F32SYS;
    want.channels = kMixChannels;
    // About 21 ms: short enough for effects, long enough to never starve. The dummy driver of a
    // headless world throws the sound away and cannot starve: a short buffer there, because closing a
    // device waits for one buffer and then two more for SDL's drain (60 ms at 1024 frames, 15 at 256).
    want.samples = headless ? 256 : 1024;
    want.callback = &AudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to the hardware's format behind the callback.
    deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (deviceId == 0 && !IsDummy() && shared.users == 1) {
        note = std::string("audio: the sound device cannot be opened (") + SDL_GetError() +
               "); using the dummy driver";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (!InitSubsystem(true)) {
            --shared.users; // the subsystem is already down
            holdsSubsystem = false;
            return;
        }
        deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (deviceId == 0) {
        note = std::string("audio: no output device for this world (") + SDL_GetError() +
               "); playback time still advances";
        release();
        return;
    }
    const char* name = SDL_GetCurrentAudioDriver();
    driver = name != nullptr ? name : "";
    SDL_PauseAudioDevice(deviceId, 0);
}

AudioDevice::~AudioDevice() {
    Close();
}

void AudioDevice::Close() {
    if (deviceId != 0) {
        SDL_CloseAudioDevice(deviceId); // waits for the callback to return
        deviceId = 0;
    }
    if (holdsSubsystem) {
        SdlAudioUsers& shared = Users();
        std::lock_guard<std::mutex> guard(shared.lock);
        holdsSubsystem = false;
        if (--shared.users == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    driver.clear();
}

void AudioDevice::Lock() const {
    if (deviceId != 0) {
        SDL_LockAudioDevice(deviceId);
    }
}

void AudioDevice::Unlock() const {
    if (deviceId != 0) {
        SDL_UnlockAudioDevice(deviceId);
    }
}

void AudioDevice::Callback(void* self, std::uint8_t* stream, int length) {
    auto* device = static_cast<AudioDevice*>(self);
    const std::size_t frames = static_cast<std::size_t>(length) / (sizeof(float) * kMixChannels);
    device->voices.Mix(reinterpret_cast<float*>(stream), frames);
}

} // namespace engine
