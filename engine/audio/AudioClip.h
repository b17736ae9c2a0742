// AudioClip: a sound loaded from a WAV file (Resources::Load<AudioClip>("Sounds/Click") reads
// content/Resources/Sounds/Click.wav). Loading checks the whole file and keeps its sample bytes; the
// samples are converted to the engine's mix format once, when the clip is first played (or Pcm() is
// first asked for), so a scene that loads every sound it might play pays only for those it plays.
// `samples`, `channels` and `frequency` describe the file as it was. Clips belong to the world's
// resource cache and live as long as the world; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/AudioFormat.h"
#include "engine/data/Asset.h"

namespace engine {

class AudioClip final : public Asset {
public:
    // Longest clip we convert: a hostile header cannot make us take gigabytes.
    static constexpr double kMaxSeconds = 900.0;

    // Seconds of sound.
    float length() const { return static_cast<float>(static_cast<double>(sampleFrames) / sampleRate); }
    // Sample frames in the file (one frame holds every channel's sample of one instant).
    int samples() const { return static_cast<int>(sampleFrames); }
    int channels() const { return channelCount; }
    int frequency() const { return sampleRate; }

    // The samples in the mix format, converted by the first call; never null for a loaded clip.
    const std::shared_ptr<const AudioPcm>& Pcm() const;
    // Whether the samples have been converted yet (for tests and benchmarks).
    bool IsConverted() const { return pcm != nullptr; }

    // Reads a whole WAV file held in memory and keeps a copy of its samples. Returns null and fills
    // `error` when the bytes are not a WAV file we can play; never reads outside `bytes`.
    static std::unique_ptr<AudioClip> FromWav(std::span<const std::uint8_t> bytes, std::string& error);

    AudioClip() = default;
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

private:
    std::int64_t sampleFrames = 0;
    int channelCount = 0;
    int sampleRate = 1;
    // The file's sample bytes and layout until they are converted (then released).
    mutable std::vector<std::uint8_t> fileSamples;
    int bitsPerSample = 0;
    bool floatSamples = false;
    mutable std::shared_ptr<const AudioPcm> pcm;
};

} // namespace engine
