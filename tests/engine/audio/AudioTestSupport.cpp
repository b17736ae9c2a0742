/*
 * Builds a throwaway content folder on disk and runs a test world on it, so that tests load clips,
 * a mixer and scenes through the normal Resources and SceneManager paths. TempContent owns the
 * folder, and WriteStandardContent fills it with two sine clips and a mixer. AudioTest must write
 * that content before it creates the world, and drops the world before the folder goes. NewSource
 * and Mixer then load by path without extension, and DeviceVoices reads back what the audio system
 * has handed to its device.
 */
#include "tests/engine/audio/AudioTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/data/Resources.h"

namespace audiotest {

TempContent::TempContent() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-audio-XXXXXX").string();
    // mkdtemp creates the folder and overwrites the six X characters in place, so pattern must be
    // a writable string and holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary content folder");
    }
    rootPath = pattern;
    std::filesystem::create_directories(rootPath / "Resources");
    std::filesystem::create_directories(rootPath / "scenes");
}

TempContent::~TempContent() {
    // With an error code remove_all reports a failed delete instead of throwing; an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(rootPath, ec);
}

void TempContent::Write(const std::filesystem::path& relative, const engine::fixtures::Bytes& bytes) const {
    const std::filesystem::path file = rootPath / relative;
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps the bytes as given, and trunc lets a second write to the same path replace
    // the first.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempContent::WriteText(const std::filesystem::path& relative, std::string_view text) const {
    Write(relative, engine::fixtures::Bytes(text.begin(), text.end()));
}

engine::testkit::TestWorld::Options TempContent::WorldOptions() const {
    engine::testkit::TestWorld::Options options;
    options.contentRoot = rootPath;
    return options;
}

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope is otherwise private to its source file.
const char* const kStandardMixer = R"({
  "type": "AudioMixer",
  "fields": {
    "groups": [
      { "name": "Master", "volume": 0 },
      { "name": "Music", "parent": "Master", "volume": -3 },
      { "name": "SFX", "parent": "Master" }
    ],
    "exposedParameters": [
      { "name": "MasterVolume", "group": "Master" },
      { "name": "MusicVolume", "group": "Music" },
      { "name": "SFXVolume", "group": "SFX" }
    ]
  }
})";

void WriteStandardContent(const TempContent& content) {
    using engine::fixtures::WavFormat;
    // Both clips come to 11025 frames (22050 * 0.5 and 44100 * 0.25) but differ in sample type,
    // channels and rate.
    content.Write("Resources/Sounds/Half.wav",
                  engine::fixtures::SineWav(WavFormat{1, 1, 22050, 16, false}, 0.5));
    content.Write("Resources/Sounds/Quarter.wav",
                  engine::fixtures::SineWav(WavFormat{3, 2, 44100, 32, false}, 0.25));
    content.WriteText("Resources/Audio/Mixer.mixer.json", kStandardMixer);
}

void AudioTest::SetUp() {
    WriteStandardContent(content);
    testWorld = std::make_unique<engine::testkit::TestWorld>(content.WorldOptions());
}

void AudioTest::TearDown() {
    // Destroys the world while the content folder still exists; the folder goes later, with the
    // fixture.
    testWorld.reset();
}

engine::AudioSource* AudioTest::NewSource(std::string_view name, std::string_view clipPath, bool loop) {
    engine::GameObject* go = engine::GameObject::Create(std::string(name));
    auto* source = go->AddComponent<engine::AudioSource>();
    if (!clipPath.empty()) {
        source->clip = engine::Resources::Load<engine::AudioClip>(clipPath);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
        // failure the source is still returned, without a clip.
        EXPECT_TRUE(source->clip) << clipPath;
    }
    source->loop = loop;
    return source;
}

engine::AudioMixer& AudioTest::Mixer() {
    engine::AudioMixer* mixer = engine::Resources::Load<engine::AudioMixer>("Audio/Mixer");
    if (mixer == nullptr) {
        throw std::runtime_error("the standard mixer did not load");
    }
    return *mixer;
}

std::vector<engine::VoiceMixer::VoiceInfo> AudioTest::DeviceVoices() const {
    return engine::AudioSystem::Get().Voices();
}

} // namespace audiotest
