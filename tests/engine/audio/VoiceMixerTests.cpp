// VoiceMixer: what the device callback writes, checked without SDL on buffers of known samples.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/VoiceMixer.h"

using namespace engine;

namespace {

// `frames` frames whose left sample is `value(frame)` and right sample its negation.
std::shared_ptr<const AudioPcm> Pcm(std::size_t frames, float (*value)(std::size_t)) {
    // Samples are interleaved left, right, so the buffer holds 2 * frames floats. The opposite
    // signs make swapped or merged channels visible.
    auto pcm = std::make_shared<AudioPcm>();
    for (std::size_t f = 0; f < frames; ++f) {
        pcm->samples.push_back(value(f));
        pcm->samples.push_back(-value(f));
    }
    return pcm;
}
float Half(std::size_t) {
    return 0.5f;
}
// Dividing by 128 is exact in a float, so tests can compare with EXPECT_EQ, and values stay below
// 1 for frames under 128.
float Ramp(std::size_t f) {
    return static_cast<float>(f) / 128.0f;
}

std::vector<float> Mix(VoiceMixer& mixer, std::size_t frames) {
    // The 99 lies far outside the mixer's output range of -1 to 1, so a sample that Mix failed to
    // write would show up.
    std::vector<float> out(frames * kMixChannels, 99.0f);
    mixer.Mix(out.data(), frames);
    return out;
}

VoiceParams Params(float gain, bool loop = false, float rate = 1.0f, bool paused = false) {
    VoiceParams p;
    p.gain = gain;
    p.loop = loop;
    p.rate = rate;
    p.paused = paused;
    return p;
}

} // namespace

TEST(VoiceMixer, VoicesAreScaledByTheirGainSummedAndClipped) {
    VoiceMixer mixer;
    ASSERT_TRUE(mixer.Start(1, Pcm(64, Half), Params(0.5f)));
    std::vector<float> out = Mix(mixer, 16);
    for (std::size_t f = 0; f < 16; ++f) {
        EXPECT_EQ(out[2 * f], 0.25f);
        EXPECT_EQ(out[2 * f + 1], -0.25f);
    }
    // Each Mix takes 16 of the 64 frames, so even the first voice, mixed three times, does not run
    // out. This one adds 0.5 * 1.5 = 0.75, and the third brings the sum to 1.5, which is clipped.
    ASSERT_TRUE(mixer.Start(2, Pcm(64, Half), Params(1.5f)));
    out = Mix(mixer, 16);
    EXPECT_EQ(out[0], 1.0f) << "0.25 + 0.75 = 1";
    ASSERT_TRUE(mixer.Start(3, Pcm(64, Half), Params(1.0f)));
    out = Mix(mixer, 16);
    EXPECT_EQ(out[0], 1.0f) << "clipped, not wrapped";
    EXPECT_EQ(out[1], -1.0f);
}

TEST(VoiceMixer, ANonLoopingVoiceFinishesAndALoopingOneWraps) {
    VoiceMixer mixer;
    ASSERT_TRUE(mixer.Start(1, Pcm(100, Ramp), Params(1.0f)));
    ASSERT_TRUE(mixer.Start(2, Pcm(100, Ramp), Params(1.0f, true)));
    // Stopped before anything is mixed, so this voice adds no sound and is missing from Voices()
    // below.
    mixer.Stop(2);
    ASSERT_TRUE(mixer.Start(3, Pcm(100, Ramp), Params(1.0f, true)));
    std::vector<float> out = Mix(mixer, 150);
    // Voices 1 and 3 both play frame 99: 2 * 99 / 128 is about 1.55, so the expected value is the
    // clipped 1.
    EXPECT_EQ(out[2 * 99], 2.0f * Ramp(99) > 1.0f ? 1.0f : 2.0f * Ramp(99));
    EXPECT_EQ(out[2 * 100], Ramp(0)) << "only the looping voice is left, back at its start";
    EXPECT_EQ(out[2 * 149], Ramp(49));
    const auto voices = mixer.Voices();
    ASSERT_EQ(voices.size(), 2u);
    // A voice that reached its end stays in the list, marked as finished. The looping one has
    // played 150 frames of 100 and stands at 50.
    EXPECT_TRUE(voices[0].finished);
    EXPECT_FALSE(voices[1].finished);
    EXPECT_EQ(voices[1].cursor, 50.0);
}

TEST(VoiceMixer, PausedVoicesHoldTheirPlaceAndRateStepsThroughTheClip) {
    VoiceMixer mixer;
    ASSERT_TRUE(mixer.Start(1, Pcm(128, Ramp), Params(1.0f, true, 2.0f)));
    std::vector<float> out = Mix(mixer, 8);
    EXPECT_EQ(out[2 * 3], Ramp(6)) << "double speed reads every other frame";
    // Update changes the rate and pauses in one go. Eight frames at rate 2 had moved the cursor to
    // 16; without the pause, eight more at 0.5 would take it to 20.
    mixer.Update(1, Params(1.0f, true, 0.5f, true));
    out = Mix(mixer, 8);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(mixer.Voices()[0].cursor, 16.0) << "paused: the cursor did not move";
    mixer.Update(1, Params(1.0f, true, 0.5f));
    out = Mix(mixer, 2);
    EXPECT_EQ(out[0], Ramp(16));
    // Index 2 is the left sample of the second frame, where the cursor is 16.5, so the result lies
    // halfway between frames 16 and 17.
    EXPECT_FLOAT_EQ(out[2], 0.5f * (Ramp(16) + Ramp(17))) << "half speed interpolates";
}

TEST(VoiceMixer, AGainChangeGlidesOverOneBuffer) {
    VoiceMixer mixer;
    ASSERT_TRUE(mixer.Start(1, Pcm(4096, Half), Params(0.0f, true)));
    // The gain is raised before the first Mix, so the glide starts from the 0 given to Start. The
    // clip is constant, so any rise in the output comes from the gain alone.
    mixer.Update(1, Params(1.0f, true));
    std::vector<float> out = Mix(mixer, 64);
    for (std::size_t f = 1; f < 64; ++f) {
        EXPECT_GT(out[2 * f], out[2 * (f - 1)]) << f;
    }
    EXPECT_EQ(out[2 * 63], 0.5f) << "the glide ends on the new gain";
    out = Mix(mixer, 64);
    EXPECT_EQ(out[0], 0.5f);
}

TEST(VoiceMixer, TheVoiceLimitHolds) {
    VoiceMixer mixer;
    for (std::size_t i = 0; i < VoiceMixer::kMaxVoices; ++i) {
        ASSERT_TRUE(mixer.Start(i + 1, Pcm(4, Half), Params(0.0f)));
    }
    // A full mixer refuses the new voice rather than dropping an old one, and the count stays as
    // it was.
    EXPECT_FALSE(mixer.Start(999, Pcm(4, Half), Params(0.0f)));
    EXPECT_EQ(mixer.Count(), VoiceMixer::kMaxVoices);
    EXPECT_FALSE(mixer.Start(1000, std::make_shared<AudioPcm>(), Params(0.0f))) << "nothing to play";
}
