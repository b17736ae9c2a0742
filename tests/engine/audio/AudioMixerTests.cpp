// AudioMixer: exposed decibel parameters reach the gain of the sources routed through their groups
// (and their parents), exactly and all the way to the device; broken mixer files are refused.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneManager.h"
#include "tests/engine/audio/AudioTestSupport.h"

using namespace engine;

namespace {
// Adds nothing to AudioTest; a type of its own gives these tests their own suite name.
class MixerAsset : public audiotest::AudioTest {};
} // namespace

// GetFloat reports success through its return value and writes the result through its second
// argument. The 42 put there beforehand shows whether a call wrote anything.
TEST_F(MixerAsset, ParametersReadBackExactlyAndUnknownNamesAreRefused) {
    AudioMixer& mixer = Mixer();
    float value = 42.0f;
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", value));
    EXPECT_EQ(value, -3.0f) << "the file's volume is the starting value";
    EXPECT_TRUE(mixer.SetFloat("MusicVolume", -20.0f));
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", value));
    EXPECT_EQ(value, -20.0f);
    EXPECT_TRUE(mixer.SetFloat("SFXVolume", -120.0f)) << "below the silent floor is stored as given";
    ASSERT_TRUE(mixer.GetFloat("SFXVolume", value));
    EXPECT_EQ(value, -120.0f);

    value = 42.0f;
    EXPECT_FALSE(mixer.SetFloat("VoiceVolume", -6.0f));
    EXPECT_FALSE(mixer.SetFloat("musicvolume", -6.0f)) << "names are exact";
    EXPECT_FALSE(mixer.GetFloat("VoiceVolume", value));
    EXPECT_EQ(value, 42.0f) << "an unknown name leaves the output alone";
    // NaN is refused like an unknown name, and the last good value of -20 stays.
    EXPECT_FALSE(mixer.SetFloat("MusicVolume", std::nanf("")));
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", value));
    EXPECT_EQ(value, -20.0f);
    EXPECT_EQ(Resources::Load<AudioMixer>("Audio/Mixer"), &mixer)
        << "the asset is shared, so is what was set";
}

// The expected gain is the source volume, limited to 1, times 10^(dB/20) for the group and for its
// parent. Two groups at -6 dB make -12 dB, or 0.251189; -20 dB with volume 0.8 gives 0.1 * 0.8 =
// 0.08. At the ends the formula gives way: -80 dB is exactly 0 where it would give 0.0001, while
// -79 dB still sounds, and +40 dB yields 10 instead of 100.
TEST_F(MixerAsset, DecibelsReachTheSourceGainThroughTheGroupChain) {
    struct Case {
        float masterDb;
        float musicDb;
        float volume;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f},        {0.0f, -6.0f, 1.0f, 0.501187f},     {0.0f, -6.0f, 0.5f, 0.2505936f},
        {-6.0f, -6.0f, 1.0f, 0.251189f}, {-20.0f, 0.0f, 0.8f, 0.08f},        {0.0f, 6.0f, 1.0f, 1.995262f},
        {0.0f, -80.0f, 1.0f, 0.0f},      {0.0f, -79.0f, 1.0f, 0.000112202f}, {0.0f, -200.0f, 1.0f, 0.0f},
        {-80.0f, 0.0f, 1.0f, 0.0f},      {0.0f, 40.0f, 1.0f, 10.0f},         {0.0f, 0.0f, 1.5f, 1.0f},
    };
    AudioMixer& mixer = Mixer();
    AudioSource* music = NewSource("Music", "Sounds/Half", true);
    music->outputAudioMixerGroup = mixer.FindGroup("Music");
    // This source is never played. Its gain can be read all the same, and the device is expected
    // to hold one voice, that of the music.
    AudioSource* effects = NewSource("Effects", "Sounds/Quarter", true);
    effects->outputAudioMixerGroup = mixer.FindGroup("SFX");
    effects->volume = 0.5f;
    music->Play();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "master " << c.masterDb << " dB, music " << c.musicDb << " dB, volume " << c.volume);
        ASSERT_TRUE(mixer.SetFloat("MasterVolume", c.masterDb));
        ASSERT_TRUE(mixer.SetFloat("MusicVolume", c.musicDb));
        // Holding the effects group at 0 dB leaves the master as the only mixer level acting on
        // the second source, so its gain is 0.5 times the master's.
        ASSERT_TRUE(mixer.SetFloat("SFXVolume", 0.0f));
        music->volume = c.volume;
        EXPECT_NEAR(music->EffectiveGain(), c.expected, 1e-6f);
        EXPECT_NEAR(effects->EffectiveGain(), 0.5f * DecibelsToGain(c.masterDb), 1e-6f)
            << "the music parameter does not reach another group";
        // EffectiveGain follows a change at once, but the device is compared after a step. The
        // voice must be there even in the rows with a gain of 0: silence does not end it.
        t().Step();
        const auto voices = DeviceVoices();
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_EQ(voices[0].params.gain, music->EffectiveGain()) << "the device mixes with the same gain";
    }
}

// The source has no group, so a master at -80 dB leaves it at 0.5. The listener volume applies
// without any group and halves that to 0.25, and mute then overrides both with exactly 0.
TEST_F(MixerAsset, MuteAndListenerVolumeScaleTheGainWhileUngroupedSourcesIgnoreTheMixer) {
    AudioSource* plain = NewSource("Plain", "Sounds/Half");
    plain->volume = 0.5f;
    ASSERT_TRUE(Mixer().SetFloat("MasterVolume", -80.0f));
    EXPECT_FLOAT_EQ(plain->EffectiveGain(), 0.5f);
    AudioListener::volume = 0.5f;
    EXPECT_FLOAT_EQ(plain->EffectiveGain(), 0.25f);
    plain->mute = true;
    EXPECT_EQ(plain->EffectiveGain(), 0.0f);
}

namespace {
// Both arguments are pasted in as they are, as the contents of a JSON array, so a caller with
// several entries supplies the commas between them.
std::string MixerFile(const std::string& groups, const std::string& parameters) {
    return R"({"type": "AudioMixer", "fields": {"groups": [)" + groups + R"(], "exposedParameters": [)" +
           parameters + "]}}";
}
} // namespace

TEST_F(MixerAsset, InconsistentMixerFilesAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::string text;
        // A fragment that must occur in exactly one logged error.
        const char* reason;
    };
    const std::string master = R"({"name": "Master"})";
    // A parent has to stand earlier in the list than its children. That one rule also excludes a
    // group that is its own parent and any longer cycle, so following parents upwards always ends.
    const Case cases[] = {
        {"NoGroups", MixerFile("", ""), "at least one group"},
        {"Duplicate", MixerFile(master + "," + master, ""), "two groups are named \"Master\""},
        {"UnknownParent", MixerFile(master + R"(, {"name": "Music", "parent": "Bus"})", ""),
         "parent \"Bus\""},
        {"ParentAfterChild", MixerFile(R"({"name": "Music", "parent": "Master"}, )" + master, ""),
         "not listed before it"},
        {"SelfParent", MixerFile(R"({"name": "Loop", "parent": "Loop"})", ""), "not listed before it"},
        {"NamelessGroup", MixerFile(R"({"volume": 0})", ""), "without a name"},
        {"ParameterToNowhere", MixerFile(master, R"({"name": "MusicVolume", "group": "Music"})"),
         "unknown group \"Music\""},
        {"DuplicateParameter",
         MixerFile(master, R"({"name": "V", "group": "Master"}, {"name": "V", "group": "Master"})"),
         "two exposed parameters"},
        {"WrongType", R"({"type": "LumoSettings", "fields": {}})", "not a 'AudioMixer'"},
        {"VolumeAsText", MixerFile(R"({"name": "Master", "volume": "loud"})", ""), "groups[0].volume"},
        {"NotJson", "{\"type\": \"AudioMixer\", \"fields\": {", "Resources: 'Audio/NotJson'"},
    };
    for (const Case& c : cases) {
        content.WriteText(std::string("Resources/Audio/") + c.name + ".mixer.json", c.text);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log ties the count of one to this file, since several cases share the same
        // reason text.
        t().logs().Clear();
        EXPECT_EQ(Resources::Load<AudioMixer>(std::string("Audio/") + c.name), nullptr);
        EXPECT_EQ(t().logs().Count(LogLevel::Error, c.reason), 1)
            << (t().logs().Entries().empty() ? std::string("no log") : t().logs().Entries().back().message);
    }
}

TEST_F(MixerAsset, SceneFilesRouteSourcesByMixerAssetAndGroupName) {
    content.WriteText("scenes/Routed.scene.json", R"({ "objects": [
      { "id": "music", "name": "Music", "components": [ { "type": "AudioSource", "fields": {
          "clip": { "asset": "Sounds/Half" },
          "outputAudioMixerGroup": { "asset": "Audio/Mixer", "group": "Music" },
          "volume": 0.5, "loop": true, "playOnAwake": true } } ] },
      { "id": "click", "name": "Click", "components": [ { "type": "AudioSource", "fields": {
          "clip": { "asset": "Sounds/Quarter" },
          "outputAudioMixerGroup": { "asset": "Audio/Mixer" }, "playOnAwake": false } } ] },
      { "id": "ears", "name": "Camera", "components": [ { "type": "AudioListener" } ] } ] })");
    // One unknown group name is enough for the whole scene load to be refused, with an error that
    // names the group.
    content.WriteText("scenes/Misrouted.scene.json", R"({ "objects": [
      { "id": "music", "name": "Music", "components": [ { "type": "AudioSource", "fields": {
          "outputAudioMixerGroup": { "asset": "Audio/Mixer", "group": "Voices" } } } ] } ] })");

    ASSERT_TRUE(SceneManager::LoadSceneNow("Routed")) << t().logs().Entries().back().message;
    auto* music = GameObject::Find("Music")->GetComponent<AudioSource>();
    auto* click = GameObject::Find("Click")->GetComponent<AudioSource>();
    ASSERT_NE(music->outputAudioMixerGroup.Get(), nullptr);
    EXPECT_EQ(music->outputAudioMixerGroup->name, "Music");
    EXPECT_EQ(click->outputAudioMixerGroup.Get(), Mixer().masterGroup()) << "no group name: the master";
    EXPECT_TRUE(music->isPlaying()) << "playOnAwake";
    EXPECT_FALSE(click->isPlaying());
    // The scene's source points into the shared mixer asset, so a parameter set there reaches it:
    // volume 0.5 times 0.501187 for -6 dB.
    ASSERT_TRUE(Mixer().SetFloat("MusicVolume", -6.0f));
    EXPECT_NEAR(music->EffectiveGain(), 0.5f * 0.501187f, 1e-6f);

    // Written back in the same shape.
    JsonValue fields;
    JsonContext ctx;
    ASSERT_NE(engine::ComponentTypeOf(*music), nullptr);
    // The group is written as a reference, the mixer asset plus the group name, and not as the
    // group's own settings, so the output can be loaded again like the scene text above.
    engine::ComponentTypeOf(*music)->writeFields(*music, fields, ctx);
    EXPECT_EQ(fields["outputAudioMixerGroup"], (JsonValue{{"asset", "Audio/Mixer"}, {"group", "Music"}}));
    EXPECT_EQ(fields["clip"], (JsonValue{{"asset", "Sounds/Half"}}));

    EXPECT_FALSE(SceneManager::LoadSceneNow("Misrouted"));
    EXPECT_EQ(t().logs().Count(LogLevel::Error, "has no group \"Voices\""), 1);
}
