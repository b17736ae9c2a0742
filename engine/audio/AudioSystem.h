// AudioSystem: the world's sound service. It opens the output device when it is first used (SDL's
// dummy driver in a headless world), keeps every enabled AudioSource's playback time on the main
// thread and hands the device what to play once per frame. Closing the world closes the device.
//
// Frame phases: EarlyFrame advances sources by the frame's real delta (before Update, so game code
// reads this frame's positions); EndFrame sends started, stopped and re-gained voices to the device
// under one lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/VoiceMixer.h"
#include "engine/core/Ref.h"
#include "engine/core/World.h"

namespace engine {

class AudioClip;
class AudioSource;

class AudioSystem final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Audio;
    AudioSystem();
    ~AudioSystem() override;

    // The service of the world in force (created, with its device, on first use).
    static AudioSystem& Get();

    void EarlyFrame() override;
    void EndFrame() override;
    void Shutdown() override;

    bool HasDevice() const { return device && device->IsOpen(); }
    // The SDL driver in use, or empty when this world plays without a device.
    const std::string& DriverName() const { return device->DriverName(); }
    // The voices as the device holds them after the last frame (for tests and meters).
    std::vector<VoiceMixer::VoiceInfo> Voices() const;

private:
    friend class AudioSource;
    void Register(AudioSource& source);
    void Unregister(AudioSource& source);
    std::uint64_t StartVoice(const AudioClip& clip, const VoiceParams& params);
    void UpdateVoice(std::uint64_t voice, const VoiceParams& params);
    void StopVoice(std::uint64_t voice);

    struct Change {
        enum class Kind { Start, Update, Stop };
        Kind kind = Kind::Update;
        std::uint64_t voice = 0;
        std::shared_ptr<const AudioPcm> pcm;
        VoiceParams params;
    };

    std::unique_ptr<AudioDevice> device;
    std::vector<Ref<AudioSource>> sources;
    std::vector<Change> changes;
    std::uint64_t nextVoice = 1;
    bool closed = false;
    bool warnedFull = false;
};

} // namespace engine
