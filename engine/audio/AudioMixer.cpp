/*
 * Turns a mixer description into a tree of groups and finds groups and parameters by name. The
 * loader registered at start-up reads a file into records, and FromRecord checks them while it
 * builds, so a mixer it returns has at least one group and links only to groups it owns. Exposed
 * parameters hold plain pointers to those groups: setting one writes the group's volume, which the
 * next gain calculation reads.
 */
#include "engine/audio/AudioMixer.h"

#include <cmath>

namespace engine {

namespace {

// Failures come back as null plus a message: exceptions thrown while reading are caught here, and
// a refusal by FromRecord gets the file name put in front.
std::unique_ptr<Asset> LoadMixerFile(const std::filesystem::path& file, std::string& error) {
    AudioMixerRecord record;
    try {
        ReadSettingsAsset(file, "AudioMixer", [&](const JsonValue& fields, JsonContext& ctx) {
            ReadJsonValue(fields, record, ctx);
        });
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    std::unique_ptr<AudioMixer> mixer = AudioMixer::FromRecord(record, error);
    if (!mixer) {
        error = file.filename().string() + ": " + error;
    }
    return mixer;
}

// Initialised for its side effect: the asset type is added during static initialization, with no
// call needed from elsewhere.
const bool registered = [] {
    AssetRegistry::Get().Add(AssetType{"AudioMixer", typeid(AudioMixer), {".mixer.json"}, LoadMixerFile});
    return true;
}();

} // namespace

std::unique_ptr<AudioMixer> AudioMixer::FromRecord(const AudioMixerRecord& record, std::string& error) {
    auto mixer = std::make_unique<AudioMixer>();
    if (record.groups.empty()) {
        error = "a mixer has at least one group";
        return nullptr;
    }
    for (const AudioMixerGroupRecord& g : record.groups) {
        if (g.name.empty()) {
            error = "a group without a name";
            return nullptr;
        }
        if (mixer->FindGroup(g.name) != nullptr) {
            error = "two groups are named \"" + g.name + "\"";
            return nullptr;
        }
        if (!std::isfinite(g.volume)) {
            error = "group \"" + g.name + "\" has a volume that is not a number";
            return nullptr;
        }
        auto group = std::make_unique<AudioMixerGroup>();
        group->name = g.name;
        group->mixer = mixer.get();
        group->volumeDecibels = g.volume;
        if (!g.parent.empty()) {
            // The new group is not in the list yet, so a group naming itself as parent fails just
            // like one naming a later group. That keeps every parent chain free of loops.
            group->parentGroup = mixer->FindGroup(g.parent);
            if (group->parentGroup == nullptr) {
                error = "group \"" + g.name + "\" names the parent \"" + g.parent +
                        "\", which is not listed before it";
                return nullptr;
            }
        }
        mixer->groups.push_back(std::move(group));
    }
    for (const AudioMixerParameterRecord& p : record.exposedParameters) {
        if (p.name.empty()) {
            error = "an exposed parameter without a name";
            return nullptr;
        }
        if (mixer->FindParameter(p.name) != nullptr) {
            error = "two exposed parameters are named \"" + p.name + "\"";
            return nullptr;
        }
        AudioMixerGroup* group = mixer->FindGroup(p.group);
        if (group == nullptr) {
            error = "exposed parameter \"" + p.name + "\" names the unknown group \"" + p.group + "\"";
            return nullptr;
        }
        // The vector holds groups by unique_ptr, so this pointer stays valid when the vector
        // reallocates or the mixer's ownership moves to the caller.
        mixer->parameters.push_back(Parameter{p.name, group});
    }
    return mixer;
}

bool AudioMixer::SetFloat(std::string_view parameterName, float decibels) {
    const Parameter* parameter = FindParameter(parameterName);
    // Only NaN is refused. An infinite value is stored, and the gain calculation turns it into the
    // +20 dB limit or into silence.
    if (parameter == nullptr || std::isnan(decibels)) {
        return false;
    }
    parameter->group->volumeDecibels = decibels;
    return true;
}

bool AudioMixer::GetFloat(std::string_view parameterName, float& value) const {
    const Parameter* parameter = FindParameter(parameterName);
    if (parameter == nullptr) {
        return false;
    }
    value = parameter->group->volumeDecibels;
    return true;
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view groupName) const {
    for (const auto& g : groups) {
        if (g->name == groupName) {
            return g.get();
        }
    }
    return nullptr;
}

const AudioMixer::Parameter* AudioMixer::FindParameter(std::string_view parameterName) const {
    for (const Parameter& p : parameters) {
        if (p.name == parameterName) {
            return &p;
        }
    }
    return nullptr;
}

} // namespace engine
