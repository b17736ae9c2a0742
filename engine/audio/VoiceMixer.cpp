/*
 * Mixes the playing voices into one interleaved block: Mix clears the output, lets MixVoice add
 * each running voice by linear interpolation, then clamps the sum. Start, Update and Stop edit the
 * voice list by id, while MixVoice moves a voice's cursor and applied gain forward between calls.
 * A finished voice stays in the list and counts toward the limit until it is removed.
 */
#include "engine/audio/VoiceMixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Empty clips are refused because MixVoice reads frame 0 unchecked and wraps by the clip length.
// Ids are not compared, so the caller keeps them unique: Find and Stop act on the first match.
bool VoiceMixer::Start(std::uint64_t id, std::shared_ptr<const AudioPcm> pcm, const VoiceParams& params) {
    if (voices.size() >= kMaxVoices || pcm == nullptr || pcm->frames() == 0) {
        return false;
    }
    Voice voice;
    voice.id = id;
    voice.pcm = std::move(pcm);
    voice.params = params;
    voice.appliedGain = params.gain; // a new voice starts at its level, there is nothing to glide from
    voices.push_back(std::move(voice));
    return true;
}

void VoiceMixer::Update(std::uint64_t id, const VoiceParams& params) {
    if (Voice* voice = Find(id)) {
        // appliedGain keeps its old value here, so the next mix glides from it to the new gain.
        voice->params = params;
    }
}

void VoiceMixer::Stop(std::uint64_t id) {
    auto it = std::find_if(voices.begin(), voices.end(), [id](const Voice& v) { return v.id == id; });
    if (it != voices.end()) {
        voices.erase(it);
    }
}

VoiceMixer::Voice* VoiceMixer::Find(std::uint64_t id) {
    for (Voice& v : voices) {
        if (v.id == id) {
            return &v;
        }
    }
    return nullptr;
}

std::vector<VoiceMixer::VoiceInfo> VoiceMixer::Voices() const {
    std::vector<VoiceInfo> infos;
    infos.reserve(voices.size());
    for (const Voice& v : voices) {
        infos.push_back(VoiceInfo{v.id, v.params, v.finished, v.cursor});
    }
    return infos;
}

void VoiceMixer::Mix(float* out, std::size_t frames) {
    std::fill(out, out + frames * kMixChannels, 0.0f);
    for (Voice& voice : voices) {
        if (!voice.params.paused && !voice.finished) {
            MixVoice(voice, out, frames);
        }
    }
    for (std::size_t i = 0; i < frames * kMixChannels; ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

void VoiceMixer::MixVoice(Voice& voice, float* out, std::size_t frames) {
    const float* samples = voice.pcm->samples.data();
    const std::size_t length = voice.pcm->frames();
    const double end = static_cast<double>(length);
    // A negative rate would take the cursor below zero, where it is no longer a valid index.
    const double rate = std::max(0.0, static_cast<double>(voice.params.rate));
    const float target = voice.params.gain;
    const float start = voice.appliedGain;
    const float glide = frames > 0 ? (target - start) / static_cast<float>(frames) : 0.0f;
    double cursor = voice.cursor;
    for (std::size_t i = 0; i < frames; ++i) {
        // With i + 1 the last frame lands on the target: from 0 to 1 over 4 frames gives 0.25,
        // 0.5, 0.75, 1.
        const float gain = start + glide * static_cast<float>(i + 1);
        const std::size_t i0 = static_cast<std::size_t>(cursor);
        const float fraction = static_cast<float>(cursor - static_cast<double>(i0));
        // The neighbour past the last frame is the first one when looping, silence otherwise.
        std::size_t i1 = i0 + 1;
        const bool pastEnd = i1 >= length;
        if (pastEnd) {
            i1 = 0;
        }
        const float next = (pastEnd && !voice.params.loop) ? 0.0f : 1.0f;
        for (int c = 0; c < kMixChannels; ++c) {
            const float a = samples[i0 * kMixChannels + static_cast<std::size_t>(c)];
            const float b = samples[i1 * kMixChannels + static_cast<std::size_t>(c)] * next;
            out[i * kMixChannels + static_cast<std::size_t>(c)] += gain * (a + (b - a) * fraction);
        }
        cursor += rate;
        if (cursor >= end) {
            if (!voice.params.loop) {
                voice.finished = true;
                break;
            }
            // fmod keeps the fraction and copes with steps longer than the clip: length 4, cursor
            // 3.5 and rate 10 give 13.5, which wraps to 1.5.
            cursor = std::fmod(cursor, end);
        }
    }
    voice.cursor = cursor;
    voice.appliedGain = target;
}

} // namespace engine
