// The one sample format the engine mixes in, the decoded samples of a clip, and the decibel scale.
//
// Clips are converted to the mix format once, when first played, so the mixing callback only adds
// floats. The device is asked for exactly this format and SDL converts to whatever the hardware
// wants behind it.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace engine {

inline constexpr int kMixFrequency = 48000;
inline constexpr int kMixChannels = 2; // interleaved left, right

// A clip's samples in the mix format. Shared (immutable) between the clip and the voices playing it,
// so a voice keeps its samples alive even if the clip goes first.
struct AudioPcm {
    std::vector<float> samples; // kMixChannels floats per frame
    std::size_t frames() const { return samples.size() / kMixChannels; }
};

// Mixer volumes are in decibels; at -80 dB or below a group is silent, like the mixers people know.
inline constexpr float kSilentDecibels = -80.0f;
// Above +20 dB we stop amplifying: a typo in a mixer file should not be able to blow speakers.
inline constexpr float kMaxDecibels = 20.0f;

inline float DecibelsToGain(float decibels) {
    if (!(decibels > kSilentDecibels)) { // also catches NaN
        return 0.0f;
    }
    const float clamped = decibels < kMaxDecibels ? decibels : kMaxDecibels;
    return static_cast<float>(std::pow(10.0, static_cast<double>(clamped) / 20.0));
}

} // namespace engine
