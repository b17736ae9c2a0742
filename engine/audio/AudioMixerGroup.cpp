/*
 * Computes the gain of a mixer group along its chain of parents, and converts group references to
 * and from JSON. A reference is stored as mixer path plus group name, so reading one loads the
 * mixer first and then looks the group up in it.
 */
#include "engine/audio/AudioMixerGroup.h"

#include "engine/audio/AudioFormat.h"
#include "engine/audio/AudioMixer.h"
#include "engine/data/Resources.h"

namespace engine {

// Each level is converted and limited separately, then multiplied: -20 dB under a parent at -20 dB
// gives 0.1 * 0.1 = 0.01. One silent ancestor makes the result 0.
float AudioMixerGroup::Gain() const {
    float gain = 1.0f;
    // Parents are listed before their children in the file, so this walk always ends.
    for (const AudioMixerGroup* g = this; g != nullptr; g = g->parentGroup) {
        gain *= DecibelsToGain(g->volumeDecibels);
    }
    return gain;
}

void JsonCodec<Ref<AudioMixerGroup>>::Write(const Ref<AudioMixerGroup>& ref, JsonValue& out, JsonContext&) {
    const AudioMixerGroup* group = ref.Get();
    if (group == nullptr || group->audioMixer() == nullptr || group->audioMixer()->resourcePath.empty()) {
        out = nullptr; // a mixer made in code has no path to write
        return;
    }
    out = {{"asset", group->audioMixer()->resourcePath}, {"group", group->name}};
}

void JsonCodec<Ref<AudioMixerGroup>>::Read(const JsonValue& in, Ref<AudioMixerGroup>& ref, JsonContext& ctx) {
    if (in.is_null()) {
        ref = nullptr;
        return;
    }
    const auto asset = in.is_object() ? in.find("asset") : in.end();
    // The object test comes first, so the iterator is dereferenced only when it points at a real
    // member.
    if (!in.is_object() || asset == in.end() || !asset->is_string()) {
        ThrowJsonTypeError(ctx, "mixer group ({\"asset\": mixer path, \"group\": name})", in);
    }
    const std::string path = asset->get<std::string>();
    AudioMixer* mixer = Resources::Load<AudioMixer>(path);
    if (mixer == nullptr) {
        throw JsonError("'" + ctx.path + "': missing audio mixer \"" + path + "\"");
    }
    // Stays the result when no "group" is given; a name that is given but unknown throws instead
    // of falling back to the master.
    AudioMixerGroup* group = mixer->masterGroup();
    if (auto name = in.find("group"); name != in.end()) {
        if (!name->is_string()) {
            ThrowJsonTypeError(ctx, "group name", *name);
        }
        group = mixer->FindGroup(name->get<std::string>());
        if (group == nullptr) {
            throw JsonError("'" + ctx.path + "': audio mixer \"" + path + "\" has no group \"" +
                            name->get<std::string>() + "\"");
        }
    }
    ref = group;
}

} // namespace engine
