// AudioClip: a sound loaded from a WAV file (Resources::Load<AudioClip>("Sounds/Click") reads
// content/Resources/Sounds/Click.wav). Loading checks the whole file and keeps its sample bytes; the
// samples are converted to the engine's mix format once, when the clip is first played (or Pcm() is
// first asked for), so a scene that loads every sound it might play pays only for those it plays.
// A clip that will be played soon can be prepared ahead with PrepareInBackground: the conversion
// then runs on the engine's clip-preparation thread, and the first play takes its result.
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

struct WavFile;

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

    // Starts converting the samples on the clip-preparation thread (one per process), so that the
    // first play does not pay for it on the main thread. Pcm() takes the result, waiting for it if
    // the conversion is under way, or converts itself if it has not started yet. Does nothing once
    // converted or asked already. The samples are the same either way.
    void PrepareInBackground();
    // Whether PrepareInBackground has been asked and its result not yet taken (for tests).
    bool IsPreparing() const { return preparation != nullptr; }

    // Reads a whole WAV file held in memory and keeps a copy of its samples. Returns null and fills
    // `error` when the bytes are not a WAV file we can play; never reads outside `bytes`.
    static std::unique_ptr<AudioClip> FromWav(std::span<const std::uint8_t> bytes, std::string& error);

    // A conversion handed to the clip-preparation thread (defined with it).
    struct Preparation;

    AudioClip();
    ~AudioClip() override;
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

private:
    // The file's layout, without its samples.
    WavFile FileLayout() const;

    std::int64_t sampleFrames = 0;
    int channelCount = 0;
    int sampleRate = 1;
    // The file's sample bytes and layout until they are converted (then released).
    mutable std::vector<std::uint8_t> fileSamples;
    int bitsPerSample = 0;
    bool floatSamples = false;
    mutable std::shared_ptr<const AudioPcm> pcm;
    mutable std::shared_ptr<Preparation> preparation;
};

} // namespace engine
