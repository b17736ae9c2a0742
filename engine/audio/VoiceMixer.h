// VoiceMixer: the voices the output device is playing and the loop that adds them up. It knows no
// threads and no SDL: AudioDevice calls Mix from its callback with the device locked, and the main
// thread changes voices (AudioSystem, once per frame) under the same lock.
//
// A voice plays one clip's samples from its own cursor. Its gain, rate and pause flag come from the
// main thread; the cursor is the callback's. Game code never reads the cursor: playback time is kept
// on the main thread, so that a run on the manual clock is the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioFormat.h"

namespace engine {

struct VoiceParams {
    float gain = 1.0f; // linear, everything multiplied in
    float rate = 1.0f; // frames of the clip per frame of output (the source's pitch)
    bool loop = false;
    bool paused = false;
};

class VoiceMixer {
public:
    // More voices than this are not mixed: a runaway script should not stall the device.
    static constexpr std::size_t kMaxVoices = 128;

    struct VoiceInfo {
        std::uint64_t id = 0;
        VoiceParams params;
        bool finished = false; // a non-looping voice that reached its end
        double cursor = 0.0;   // frames of the clip's mix-format samples
    };

    // False when the mixer is full (the voice is not added).
    bool Start(std::uint64_t id, std::shared_ptr<const AudioPcm> pcm, const VoiceParams& params);
    void Update(std::uint64_t id, const VoiceParams& params);
    void Stop(std::uint64_t id);
    void Clear() { voices.clear(); }

    // Writes `frames` frames of interleaved stereo into `out`: every voice that is neither paused
    // nor finished, each scaled by its gain. A gain change glides over one call, so a volume step
    // does not click.
    void Mix(float* out, std::size_t frames);

    std::size_t Count() const { return voices.size(); }
    std::vector<VoiceInfo> Voices() const;

private:
    struct Voice {
        std::uint64_t id = 0;
        std::shared_ptr<const AudioPcm> pcm;
        VoiceParams params;
        float appliedGain = 0.0f; // the gain the last Mix ended on
        bool finished = false;
        double cursor = 0.0;
    };
    Voice* Find(std::uint64_t id);
    static void MixVoice(Voice& voice, float* out, std::size_t frames);

    std::vector<Voice> voices;
};

} // namespace engine
