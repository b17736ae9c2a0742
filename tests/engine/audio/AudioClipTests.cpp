// AudioClip: WAV files of every layout we accept load with their length and convert exactly to the
// mix format; broken, lying and hostile files fail with a reason and never read out of bounds (these
// also run under the sanitizer build).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/data/Resources.h"
#include "tests/engine/audio/AudioTestSupport.h"

using namespace engine;
using fixtures::Bytes;
using fixtures::WavFormat;

namespace {

struct ClipCase {
    const char* name;
    WavFormat format;
    double seconds;
    int frames;
};

class ClipFiles : public audiotest::AudioTest {};

} // namespace

TEST_F(ClipFiles, WrittenWavFilesLoadWithTheirLengthAndLayout) {
    const ClipCase cases[] = {
        {"Sine22k", {1, 1, 22050, 16, false}, 0.5, 11025},
        {"StereoFloat", {3, 2, 44100, 32, false}, 0.25, 11025},
        {"Byte8k", {1, 1, 8000, 8, false}, 1.0, 8000},
        {"Deep96k", {1, 2, 96000, 24, true}, 0.125, 12000},
    };
    for (const ClipCase& c : cases) {
        content.Write(std::string("Resources/Clips/") + c.name + ".wav",
                      fixtures::SineWav(c.format, c.seconds));
    }
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioClip* clip = Resources::Load<AudioClip>(std::string("Clips/") + c.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->name, c.name);
        EXPECT_EQ(clip->samples(), c.frames);
        EXPECT_EQ(clip->channels(), c.format.channels);
        EXPECT_EQ(clip->frequency(), c.format.frequency);
        EXPECT_FLOAT_EQ(clip->length(), static_cast<float>(c.seconds));
        // Converted once to the mix rate: the same duration, within the resampler's last frame.
        const double mixFrames = c.seconds * kMixFrequency;
        EXPECT_NEAR(static_cast<double>(clip->Pcm()->frames()), mixFrames, 2.0);
    }
    EXPECT_EQ(t().logs().Count(LogLevel::Error), 0);
}

// Loading only checks the file; the conversion happens when a clip is first played, once, and a clip
// that is loaded but never played is never converted.
TEST_F(ClipFiles, AClipIsConvertedWhenFirstPlayedAndOnlyOnce) {
    AudioClip* half = Resources::Load<AudioClip>("Sounds/Half");
    AudioClip* quarter = Resources::Load<AudioClip>("Sounds/Quarter");
    ASSERT_NE(half, nullptr);
    ASSERT_NE(quarter, nullptr);
    EXPECT_FALSE(half->IsConverted());
    EXPECT_EQ(half->samples(), 11025) << "the file's layout is known before any conversion";

    NewSource("First", "Sounds/Half")->Play();
    t().Step();
    ASSERT_TRUE(half->IsConverted());
    EXPECT_FALSE(quarter->IsConverted());
    const AudioPcm* converted = half->Pcm().get();
    NewSource("Second", "Sounds/Half")->Play();
    t().Step();
    EXPECT_EQ(half->Pcm().get(), converted) << "a second play shares the first conversion";
    EXPECT_EQ(DeviceVoices().size(), 2u);
    EXPECT_NEAR(static_cast<double>(converted->frames()), 0.5 * kMixFrequency, 2.0);
}

TEST_F(ClipFiles, BrokenFileIsAnEngineErrorAndANullResourceOnce) {
    Bytes truncated = fixtures::SineWav(WavFormat{}, 0.1);
    truncated.resize(truncated.size() / 2);
    content.Write("Resources/Sounds/Cut.wav", truncated);
    EXPECT_EQ(Resources::Load<AudioClip>("Sounds/Cut"), nullptr);
    EXPECT_EQ(Resources::Load<AudioClip>("Sounds/Cut"), nullptr);
    EXPECT_EQ(t().logs().Count(LogLevel::Error, "'Sounds/Cut' could not be loaded: Cut.wav: truncated"), 1)
        << "one error naming the file and the reason, not one per attempt";
    EXPECT_EQ(Resources::Load<AudioClip>("Sounds/Nowhere"), nullptr);
    EXPECT_EQ(t().logs().Count(LogLevel::Error), 1) << "a missing clip is null without an error";
}

// Samples of exact binary values at the mix rate go through without resampling, so each layout's
// conversion can be checked to the last bit or so (SDL scales 32-bit samples by 1/8388607, a hair off
// a power of two): 0.5 on the left, -0.25 on the right (or 0.5 for mono, copied to both sides).
TEST(ClipConversion, EveryAcceptedLayoutReachesTheMixFormatExactly) {
    struct Layout {
        const char* name;
        WavFormat format;
    };
    const Layout layouts[] = {
        {"u8 mono", {1, 1, kMixFrequency, 8, false}},
        {"s16 stereo", {1, 2, kMixFrequency, 16, false}},
        {"s24 stereo", {1, 2, kMixFrequency, 24, false}},
        {"s32 mono", {1, 1, kMixFrequency, 32, false}},
        {"f32 stereo", {3, 2, kMixFrequency, 32, false}},
        {"f64 stereo", {3, 2, kMixFrequency, 64, false}},
        {"extensible s16", {1, 2, kMixFrequency, 16, true}},
        {"extensible f32", {3, 1, kMixFrequency, 32, true}},
    };
    testkit::TestWorld t;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const Bytes file = fixtures::WriteWav(
            layout.format, 4, [](std::size_t, int channel) { return channel == 0 ? 0.5 : -0.25; });
        std::string error;
        std::unique_ptr<AudioClip> clip = AudioClip::FromWav(file, error);
        ASSERT_NE(clip, nullptr) << error;
        ASSERT_EQ(clip->Pcm()->frames(), 4u);
        const float right = layout.format.channels == 1 ? 0.5f : -0.25f;
        for (std::size_t f = 0; f < 4; ++f) {
            EXPECT_FLOAT_EQ(clip->Pcm()->samples[2 * f], 0.5f) << "frame " << f;
            EXPECT_FLOAT_EQ(clip->Pcm()->samples[2 * f + 1], right) << "frame " << f;
        }
    }
}

TEST(ClipConversion, ResampledSineKeepsItsLevel) {
    testkit::TestWorld t;
    std::string error;
    std::unique_ptr<AudioClip> clip =
        AudioClip::FromWav(fixtures::SineWav(WavFormat{1, 1, 22050, 16, false}, 0.5), error);
    ASSERT_NE(clip, nullptr) << error;
    float peak = 0.0f;
    double energy = 0.0;
    const auto& samples = clip->Pcm()->samples;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]) << "mono is the same on both sides";
        peak = std::max(peak, std::abs(samples[i]));
        energy += static_cast<double>(samples[i]) * samples[i];
    }
    // A half-scale sine: peak 0.5, RMS 0.5 / sqrt(2).
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    EXPECT_NEAR(std::sqrt(energy / static_cast<double>(clip->Pcm()->frames())), 0.5 / std::sqrt(2.0), 0.01);
}

// Mono is resampled as one channel and spread to both sides afterwards: the result must be what the
// same sound on both sides of a stereo file gives.
TEST(ClipConversion, MonoResamplesLikeTheSameSoundOnBothSidesOfAStereoFile) {
    testkit::TestWorld t;
    const auto wave = [](std::size_t frame, int) {
        return 0.6 * std::sin(0.05 * static_cast<double>(frame));
    };
    std::string error;
    const auto mono =
        AudioClip::FromWav(fixtures::WriteWav(WavFormat{1, 1, 22050, 16, false}, 2205, wave), error);
    const auto stereo =
        AudioClip::FromWav(fixtures::WriteWav(WavFormat{1, 2, 22050, 16, false}, 2205, wave), error);
    ASSERT_NE(mono, nullptr) << error;
    ASSERT_NE(stereo, nullptr) << error;
    const auto& a = mono->Pcm()->samples;
    const auto& b = stereo->Pcm()->samples;
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        differing += std::abs(a[i] - b[i]) > 1e-6f ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}

namespace {

struct BrokenCase {
    const char* name;
    Bytes bytes;
    const char* reason; // a fragment of the error text
};

Bytes Fmt(std::uint16_t tag, int channels, int frequency, int bits) {
    return fixtures::FormatChunkBody(tag, channels, frequency, bits);
}

Bytes Riff(Bytes fmt, Bytes data = Bytes(8, 0)) {
    return fixtures::WriteRiff({{"fmt ", std::move(fmt)}, {"data", std::move(data)}});
}

std::vector<BrokenCase> BrokenCases() {
    const Bytes valid = fixtures::SineWav(WavFormat{1, 1, 48000, 16, false}, 0.001);
    std::vector<BrokenCase> cases;
    cases.push_back({"empty", {}, "not a RIFF/WAVE file"});
    cases.push_back({"header only", Bytes(valid.begin(), valid.begin() + 11), "not a RIFF/WAVE file"});
    Bytes rifx = valid;
    rifx[3] = 'X';
    cases.push_back({"big-endian RIFX", rifx, "not a RIFF/WAVE file"});
    Bytes avi = valid;
    avi[8] = 'A';
    cases.push_back({"not WAVE", avi, "not a RIFF/WAVE file"});
    cases.push_back({"cut short", Bytes(valid.begin(), valid.end() - 4), "truncated"});
    Bytes riffTooBig = valid;
    fixtures::PutU32(riffTooBig, 4, 0xFFFFFFFFu);
    cases.push_back({"RIFF size beyond the file", riffTooBig, "truncated"});
    Bytes dataTooBig = valid;
    fixtures::PutU32(dataTooBig, 40, 0x7FFFFFF0u);
    cases.push_back({"data size beyond the file", dataTooBig, "'data' chunk runs past"});
    Bytes fmtTooBig = valid;
    fixtures::PutU32(fmtTooBig, 16, 0xFFFFFFFFu);
    cases.push_back({"format size beyond the file", fmtTooBig, "'fmt ' chunk runs past"});
    cases.push_back({"short format chunk", Riff(Bytes(14, 0)), "format chunk is 14 bytes"});
    cases.push_back({"no channels", Riff(Fmt(1, 0, 48000, 16)), "0 channels"});
    cases.push_back({"five channels", Riff(Fmt(1, 5, 48000, 16), Bytes(10, 0)), "5 channels"});
    cases.push_back({"no sample rate", Riff(Fmt(1, 1, 0, 16)), "sample rate of 0 Hz"});
    cases.push_back({"absurd sample rate", Riff(Fmt(1, 1, 0x7FFFFFFF, 16)), "sample rate"});
    cases.push_back({"12-bit PCM", Riff(Fmt(1, 1, 48000, 12)), "12 bits"});
    cases.push_back({"16-bit float", Riff(Fmt(3, 1, 48000, 16)), "floating-point samples of 16"});
    cases.push_back({"ADPCM", Riff(Fmt(2, 1, 48000, 4)), "encoding 2"});
    cases.push_back({"mu-law", Riff(Fmt(7, 1, 48000, 8)), "encoding 7"});
    Bytes badAlign = Fmt(1, 2, 48000, 16);
    fixtures::PutU16(badAlign, 12, 3);
    cases.push_back({"block size lies", Riff(badAlign), "block size 3"});
    cases.push_back(
        {"extensible too short", Riff(Fmt(0xFFFE, 1, 48000, 16)), "extensible format chunk is too short"});
    Bytes strangeGuid = Fmt(0xFFFE, 1, 48000, 16);
    strangeGuid.resize(40, 0x5A);
    fixtures::PutU16(strangeGuid, 16, 22);
    cases.push_back({"extensible unknown GUID", Riff(strangeGuid), "unknown sub-format"});
    cases.push_back({"no format chunk", fixtures::WriteRiff({{"data", Bytes(8, 0)}}), "no format chunk"});
    cases.push_back({"no data chunk",
                     fixtures::WriteRiff({{"fmt ", Fmt(1, 1, 48000, 16)}, {"LIST", Bytes(6, 0)}}),
                     "no data chunk"});
    cases.push_back({"empty data", Riff(Fmt(1, 1, 48000, 16), {}), "no samples"});
    cases.push_back(
        {"half a frame", Riff(Fmt(1, 1, 48000, 16), Bytes(3, 0)), "whole number of sample frames"});
    cases.push_back(
        {"less than a frame at the mix rate", Riff(Fmt(1, 1, 384000, 16), Bytes(2, 0)), "too short to play"});
    cases.push_back({"fifteen minutes and more", Riff(Fmt(1, 1, 1000, 8), Bytes(901000, 128)),
                     "longer than 900 seconds"});
    return cases;
}

} // namespace

TEST(ClipHostileBytes, EveryBrokenLayoutFailsWithItsReason) {
    testkit::TestWorld t;
    for (const BrokenCase& c : BrokenCases()) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(AudioClip::FromWav(c.bytes, error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << "error was: " << error;
    }
}

TEST(ClipHostileBytes, EveryTruncationAndByteFlipIsSafe) {
    testkit::TestWorld t;
    const Bytes valid = fixtures::SineWav(WavFormat{1, 2, 44100, 16, false}, 0.002);
    for (std::size_t length = 0; length < valid.size(); ++length) {
        std::string error;
        EXPECT_EQ(AudioClip::FromWav(std::span(valid.data(), length), error), nullptr) << length;
        EXPECT_FALSE(error.empty());
    }
    // Flip each header byte to a few hostile values: any outcome but a crash, a read out of bounds
    // (the sanitizer build) or a silent failure.
    for (std::size_t at = 0; at < 48; ++at) {
        for (std::uint8_t value :
             {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            Bytes mutated = valid;
            mutated[at] = value;
            std::string error;
            std::unique_ptr<AudioClip> clip = AudioClip::FromWav(mutated, error);
            if (clip == nullptr) {
                EXPECT_FALSE(error.empty()) << at;
            } else {
                EXPECT_GT(clip->Pcm()->frames(), 0u) << at;
            }
        }
    }
}

// A clip prepared ahead on the preparation thread gives exactly the samples of one converted on its
// first play, whichever thread ends up converting it: several are asked at once and then taken in
// the reverse order, so some are finished, some under way and some still waiting (taken back by the
// main thread). A prepared clip that goes away unplayed is dropped without harm.
TEST(ClipConversion, APreparedClipHasExactlyTheSamplesOfAClipConvertedOnFirstPlay) {
    testkit::TestWorld t;
    const WavFormat formats[] = {
        {1, 1, 24000, 16, false}, {3, 2, 44100, 32, false}, {1, 2, 96000, 24, true},
        {1, 1, 8000, 8, false},   {1, 2, 22050, 16, false}, {1, 1, 48000, 16, false},
    };
    const auto wave = [](std::size_t frame, int channel) {
        return 0.4 * std::sin(0.031 * static_cast<double>(frame) + channel);
    };
    std::string error;
    {
        auto dropped = AudioClip::FromWav(fixtures::WriteWav(formats[0], 48000, wave), error);
        ASSERT_NE(dropped, nullptr) << error;
        dropped->PrepareInBackground();
    }
    std::vector<std::unique_ptr<AudioClip>> prepared;
    std::vector<std::unique_ptr<AudioClip>> plain;
    for (const WavFormat& format : formats) {
        const Bytes bytes = fixtures::WriteWav(format, 12000, wave);
        prepared.push_back(AudioClip::FromWav(bytes, error));
        plain.push_back(AudioClip::FromWav(bytes, error));
        ASSERT_NE(prepared.back(), nullptr) << error;
        ASSERT_NE(plain.back(), nullptr) << error;
        prepared.back()->PrepareInBackground();
        EXPECT_TRUE(prepared.back()->IsPreparing());
        EXPECT_FALSE(prepared.back()->IsConverted()) << "the clip has not taken a result yet";
    }
    for (std::size_t i = prepared.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        const std::vector<float>& ahead = prepared[i]->Pcm()->samples;
        EXPECT_FALSE(prepared[i]->IsPreparing());
        EXPECT_TRUE(prepared[i]->IsConverted());
        EXPECT_EQ(ahead, plain[i]->Pcm()->samples);
        EXPECT_GT(ahead.size(), 0u);
        prepared[i]->PrepareInBackground(); // converted already: nothing to do
        EXPECT_FALSE(prepared[i]->IsPreparing());
    }
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0);
}
