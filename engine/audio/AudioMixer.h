// AudioMixer: a tree of groups with volumes in decibels and named parameters that game code sets,
// loaded with Resources::Load<AudioMixer>("Audio/GameMixer") from content/Resources/Audio/
// GameMixer.mixer.json (format in AudioMixerRecords.h). The asset belongs to the world's resource
// cache; what SetFloat changes lasts until the world ends, as the loaded asset is shared.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioMixerGroup.h"
#include "engine/audio/AudioMixerRecords.h"
#include "engine/data/Asset.h"

namespace engine {

class AudioMixer final : public Asset {
public:
    // Sets the exposed parameter `parameterName` (a group volume) to `decibels`, kept exactly as
    // given; the gain treats -80 dB and below as silence. False for an unknown name or a value that
    // is not a number.
    bool SetFloat(std::string_view parameterName, float decibels);
    // The parameter's current value; false (and `value` untouched) for an unknown name.
    bool GetFloat(std::string_view parameterName, float& value) const;

    // The group with exactly this name, or null.
    AudioMixerGroup* FindGroup(std::string_view groupName) const;
    // The first group of the file: the master every other group usually hangs from.
    AudioMixerGroup* masterGroup() const { return groups.empty() ? nullptr : groups.front().get(); }
    const std::vector<std::unique_ptr<AudioMixerGroup>>& Groups() const { return groups; }

    // Builds a mixer from its records; null with a reason when the description does not hold
    // together (no group, a duplicate or unknown name, a parent listed after its child).
    static std::unique_ptr<AudioMixer> FromRecord(const AudioMixerRecord& record, std::string& error);

private:
    struct Parameter {
        std::string name;
        AudioMixerGroup* group = nullptr;
    };
    const Parameter* FindParameter(std::string_view parameterName) const;

    std::vector<std::unique_ptr<AudioMixerGroup>> groups;
    std::vector<Parameter> parameters;
};

} // namespace engine
