// AudioMixerGroup: one bus of an AudioMixer. Sources send their sound to a group; its volume and the
// volumes of the groups above it scale everything that goes through it. Groups are owned by their
// mixer and live as long as it does.
//
// In scene files a source names a group by its mixer asset and the group's name:
//   "outputAudioMixerGroup": { "asset": "Audio/GameMixer", "group": "Music" }
// Without "group" the mixer's first group (its master) is meant; null means no group.
#pragma once

#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/data/Json.h"

namespace engine {

class AudioMixer;

class AudioMixerGroup final : public Object {
public:
    std::string name;

    AudioMixer* audioMixer() const { return mixer; }
    // The group this one feeds, or null for a top group.
    AudioMixerGroup* parent() const { return parentGroup; }
    // This group's own volume in decibels, as last set (by the file or an exposed parameter).
    float volume() const { return volumeDecibels; }
    // Linear gain of everything routed here: this group's and every ancestor's, multiplied.
    float Gain() const;

private:
    friend class AudioMixer;
    AudioMixer* mixer = nullptr;
    AudioMixerGroup* parentGroup = nullptr;
    float volumeDecibels = 0.0f;
};

// The field format above; a mixer or group that cannot be found is a JsonError naming it.
template <> struct JsonCodec<Ref<AudioMixerGroup>> {
    static void Write(const Ref<AudioMixerGroup>& ref, JsonValue& out, JsonContext& ctx);
    static void Read(const JsonValue& in, Ref<AudioMixerGroup>& ref, JsonContext& ctx);
};

} // namespace engine
