// What sound costs. The device callback must fill 1024 frames (21.3 ms at 48 kHz) well within that
// time whatever plays; loading converts a whole WAV file once; a frame of the game pays for keeping
// every playing source's time and handing the gains to the device.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/VoiceMixer.h"
#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/audio/WavWriter.h"

namespace {

using engine::fixtures::WavFormat;

constexpr std::size_t kCallbackFrames = 1024;

std::shared_ptr<const engine::AudioPcm> Noise(std::size_t frames) {
    auto pcm = std::make_shared<engine::AudioPcm>();
    pcm->samples.resize(frames * engine::kMixChannels);
    std::uint32_t state = 12345;
    for (float& s : pcm->samples) {
        state = state * 1664525u + 1013904223u;
        s = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return pcm;
}

// One device callback with N looping voices; pitch 1 or a resampling pitch. The time of a row divided
// by 21.3 ms is the share of the audio thread it takes; items are voice-frames.
void BM_MixCallback(benchmark::State& state) {
    const auto voices = static_cast<std::size_t>(state.range(0));
    const float rate = state.range(1) == 0 ? 1.0f : 1.2599f;
    engine::VoiceMixer mixer;
    const auto pcm = Noise(engine::kMixFrequency);
    for (std::size_t i = 0; i < voices; ++i) {
        engine::VoiceParams params;
        params.gain = 0.1f;
        params.rate = rate;
        params.loop = true;
        mixer.Start(i + 1, pcm, params);
    }
    std::vector<float> out(kCallbackFrames * engine::kMixChannels);
    for (auto _ : state) {
        mixer.Mix(out.data(), kCallbackFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCallbackFrames * voices));
}
BENCHMARK(BM_MixCallback)->ArgsProduct({{1, 8, 32, 128}, {0, 1}})->ArgNames({"voices", "pitched"});

// Parse a 10 s file and convert it once: Resources::Load and then the clip's first play.
void BM_LoadWav(benchmark::State& state) {
    const WavFormat formats[] = {
        {1, 2, 44100, 16, false}, {1, 1, 22050, 16, false}, {3, 2, 48000, 32, false}};
    const WavFormat& format = formats[state.range(0)];
    const auto bytes = engine::fixtures::SineWav(format, 10.0);
    engine::testkit::TestWorld world;
    for (auto _ : state) {
        std::string error;
        auto clip = engine::AudioClip::FromWav(bytes, error);
        benchmark::DoNotOptimize(clip->Pcm().get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(std::to_string(format.channels) + " ch " + std::to_string(format.frequency) + " Hz " +
                   std::to_string(format.bitsPerSample) + " bit");
}
BENCHMARK(BM_LoadWav)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A whole frame of an otherwise empty world with N playing sources (EarlyFrame + EndFrame + lock).
void BM_FrameWithPlayingSources(benchmark::State& state) {
    engine::testkit::TestWorld world;
    std::string error;
    auto clip =
        engine::AudioClip::FromWav(engine::fixtures::SineWav(WavFormat{1, 1, 22050, 16, false}, 1.0), error);
    for (int i = 0; i < state.range(0); ++i) {
        auto* source = engine::GameObject::Create("Source")->AddComponent<engine::AudioSource>();
        source->clip = clip.get();
        source->loop = true;
        source->Play();
    }
    world.Step();
    for (auto _ : state) {
        world.Step();
    }
}
BENCHMARK(BM_FrameWithPlayingSources)->Arg(0)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
