// Shared pieces of the audio tests: a content folder the test writes at run time (clips and a mixer)
// and a fixture with a TestWorld on that content.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/audio/WavWriter.h"

namespace audiotest {

// A temporary content root; removed with the object.
class TempContent {
public:
    TempContent();
    ~TempContent();
    TempContent(const TempContent&) = delete;
    TempContent& operator=(const TempContent&) = delete;

    const std::filesystem::path& root() const { return rootPath; }
    // Writes content/<relative> (folders made as needed).
    void Write(const std::filesystem::path& relative, const engine::fixtures::Bytes& bytes) const;
    void WriteText(const std::filesystem::path& relative, std::string_view text) const;
    engine::testkit::TestWorld::Options WorldOptions() const;

private:
    std::filesystem::path rootPath;
};

// The clips and mixer most tests use:
//   Sounds/Half     0.5 s sine, 16-bit mono, 22050 Hz (11025 frames)
//   Sounds/Quarter  0.25 s sine, 32-bit float stereo, 44100 Hz
//   Audio/Mixer     Master <- Music, Master <- SFX; MasterVolume, MusicVolume, SFXVolume
void WriteStandardContent(const TempContent& content);
extern const char* const kStandardMixer;

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    engine::testkit::TestWorld& t() { return *testWorld; }
    // A new active object with a stopped source of `clipPath` (none when empty).
    engine::AudioSource* NewSource(std::string_view name, std::string_view clipPath, bool loop = false);
    engine::AudioMixer& Mixer();
    // The voices the device holds, as handed over at the end of the last frame.
    std::vector<engine::VoiceMixer::VoiceInfo> DeviceVoices() const;

    TempContent content;
    std::unique_ptr<engine::testkit::TestWorld> testWorld;
};

} // namespace audiotest
