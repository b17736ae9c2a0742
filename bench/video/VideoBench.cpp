// Video playback per frame of the game.
//
// Drawn/<clip>/ours: a VideoPlayer on a 30 frames a second clip, drawn every frame of a world
// stepped at 30 frames a second, so each step decodes, converts and uploads one video frame.
// Drawn/<clip>/library: the plainest loop FFmpeg offers for the same work on the same file (read,
// decode one frame, convert it to RGBA with libswscale). After the table, each "ours" row is
// divided by its library row.
// Prepare/<clip>: opening a file up to its prepared state (header, stream, decoder), then Stop.
// Headless/<players>: a world step with that many looping players that nothing draws (0 is the
// empty world), which is what house ads cost on a headless run.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/texture/Texture.h"
#include "engine/video/VideoPlayer.h"
#include "tests/engine/video/GeneratedVideos.h"

namespace {

// Read, decode and convert one frame at a time, starting over at the end of the file.
class RawLoop {
public:
    // A failure returns early with ok still false, and the object stays destructible because the
    // pointers it did not reach are null. The thread count has to be set before avcodec_open2,
    // which reads it; one thread keeps the decoding work on the measured thread.
    explicit RawLoop(const std::string& path) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            return;
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0) {
            return;
        }
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        codec->thread_count = 1;
        ok = avcodec_open2(codec, decoder, nullptr) >= 0;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
    }
    // FFmpeg's free functions accept null, so this also works for a loop whose constructor gave up
    // halfway.
    ~RawLoop() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    // Check this before calling NextFrame, which uses codec, packet and frame without testing
    // them.
    bool Ok() const { return ok; }

    // Pulls one picture out of the decoder, feeding it packets until one is ready, then converts
    // it. A packet need not give a frame at once, so the decoder is asked first on each turn and
    // the file is read only when it has nothing to hand out.
    void NextFrame() {
        for (;;) {
            const int got = avcodec_receive_frame(codec, frame);
            if (got == 0) {
                break;
            }
            // The decoder is fully drained. In that state it takes no more packets until its
            // buffers are flushed, so both the seek to the start and the flush are needed before
            // the next read.
            if (got == AVERROR_EOF) {
                av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(codec);
                continue;
            }
            if (av_read_frame(format, packet) < 0) {
                // The null packet at the end of the file starts draining: frames the decoder still
                // holds back for reordering come out before the clip starts over. Without it the
                // last pictures would be lost on each loop.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            // Packets of other streams, such as sound, are dropped. Each packet read is released
            // below either way, since av_read_frame hands over a reference that would otherwise
            // leak.
            if (packet->stream_index == stream) {
                avcodec_send_packet(codec, packet);
            }
            av_packet_unref(packet);
        }
        const int w = frame->width;
        const int h = frame->height;
        // The cached context is reused while size and pixel format stay the same, so the scaler's
        // setup is paid on the first frame and not on each one.
        scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                      AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        // RGBA is a packed format, so only the first plane is used, at 4 bytes a pixel. A 640x360
        // frame has a stride of 2560 bytes and fills 921,600 bytes.
        uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {w * 4, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides);
        benchmark::DoNotOptimize(rgba.data());
    }

private:
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> rgba;
    int stream = -1;
    bool ok = false;
};

// Asks for the player's frame every frame, as the widget showing its texture does.
class Drawer final : public engine::Behaviour {
public:
    // LateUpdate uses this without a null check, so it has to be set before the first step after
    // the component is added. The Drawer does not own the player.
    engine::VideoPlayer* player = nullptr;

protected:
    void LateUpdate() override { player->RequestFrame(); }
};

void Library(benchmark::State& state, std::string path) {
    // Opening the file happens before the timed loop, so a row holds the cost of NextFrame alone.
    RawLoop loop(path);
    if (!loop.Ok()) {
        state.SkipWithError("FFmpeg cannot open the clip");
        return;
    }
    for (auto _ : state) {
        loop.NextFrame();
    }
}

void Ours(benchmark::State& state, std::string path) {
    engine::testkit::TestWorld::Options options;
    options.frameSeconds = 1.0 / 30.0;
    engine::testkit::TestWorld t(options);
    auto target = std::make_unique<engine::RenderTexture>(16, 16);
    auto* object = engine::GameObject::Create("Video");
    auto* player = object->AddComponent<engine::VideoPlayer>();
    player->url = path;
    player->isLooping = true;
    player->targetTexture = target.get();
    object->AddComponent<Drawer>()->player = player;
    player->Play();
    // These untimed steps give the player time to prepare, so opening the file does not count in
    // the first iterations.
    t.Step(3);
    if (!player->isPrepared()) {
        state.SkipWithError("the player cannot prepare the clip");
        return;
    }
    // The warm-up steps may already have uploaded frames, so the counter works on the difference
    // from here.
    const auto uploadsBefore = player->UploadedFrameCount();
    for (auto _ : state) {
        t.Step();
    }
    // About 1 means each timed step really uploaded a picture. A lower value means some steps had
    // no new frame to handle, and the time per step then looks cheaper than a frame is.
    state.counters["uploads/step"] = static_cast<double>(player->UploadedFrameCount() - uploadsBefore) /
                                     static_cast<double>(state.iterations());
}

// One player is prepared and stopped over and over. Stop sits inside the timed loop, so its cost
// is part of the result, and it makes the next Prepare open the file again. A length of zero or
// less is taken as a failed open.
void Prepare(benchmark::State& state, std::string path) {
    engine::testkit::TestWorld t;
    auto* player = engine::GameObject::Create("Video")->AddComponent<engine::VideoPlayer>();
    player->url = path;
    for (auto _ : state) {
        player->Prepare();
        if (player->length() <= 0.0) {
            state.SkipWithError("the player cannot open the clip");
            return;
        }
        player->Stop();
    }
}

// The players get no target texture and no Drawer, so nothing here asks for their frames. They
// loop, so they do not run out during a long measurement.
void Headless(benchmark::State& state, std::string path) {
    engine::testkit::TestWorld t;
    std::vector<engine::VideoPlayer*> players;
    for (int i = 0; i < state.range(0); ++i) {
        auto* player = engine::GameObject::Create("Video")->AddComponent<engine::VideoPlayer>();
        player->url = path;
        player->isLooping = true;
        player->Play();
        players.push_back(player);
    }
    t.Step(3);
    for (auto _ : state) {
        t.Step();
    }
    std::int64_t decoded = 0;
    for (auto* player : players) {
        decoded += player->DecodedFrameCount();
    }
    // Counts the frames decoded by all players since they were created, the three warm-up steps
    // included. It shows whether players that nobody draws still decode.
    state.counters["decoded"] = static_cast<double>(decoded);
}

// The console table, then ours divided by the library for each drawn clip.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps only the median of each benchmark, which exists when it is repeated. The runs still go
    // to the base class, so the usual table is printed unchanged.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && median) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Runs after the last benchmark, when both rows of a pair are known. For "Drawn/x/ours" the
    // name is cut to "Drawn/x" and "Drawn/x/library" is looked up; 600 against 400 prints 1.50. A
    // row without its partner, for example one left out by a filter, prints no ratio. Both rows
    // use the same time unit, so the units cancel.
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, ours] : times) {
            const auto cut = name.rfind("/ours");
            if (cut == std::string::npos) {
                continue;
            }
            const auto library = times.find(name.substr(0, cut) + "/library");
            if (library != times.end() && library->second > 0.0) {
                std::printf("%-40s ours / library = %.2f\n", name.substr(0, cut).c_str(),
                            ours / library->second);
            }
        }
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    auto& videos = videotest::GeneratedVideos::Get();
    for (const char* clip : {"testsrc2-640x360.mp4", "testsrc2-640x360-h264.mp4"}) {
        // Benchmarks are registered at run time because a clip may be unavailable. A missing one
        // is reported and skipped, and the others still run.
        const auto path = videos.Clip(clip);
        if (path.empty()) {
            std::printf("skipping %s: %s\n", clip, videos.Why(clip).c_str());
            continue;
        }
        const std::string prefix = std::string("Drawn/") + clip;
        // The "/ours" and "/library" endings are what RatioReporter pairs on, and the repetitions
        // give it the median it needs. Changing either here silently removes the ratios.
        for (auto* b :
             {benchmark::RegisterBenchmark((prefix + "/ours").c_str(), Ours, path.string()),
              benchmark::RegisterBenchmark((prefix + "/library").c_str(), Library, path.string())}) {
            b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
        }
        benchmark::RegisterBenchmark((std::string("Prepare/") + clip).c_str(), Prepare, path.string())
            ->Unit(benchmark::kMicrosecond);
    }
    if (const auto small = videos.Clip("testsrc-mpeg4.mp4"); !small.empty()) {
        benchmark::RegisterBenchmark("Headless", Headless, small.string())
            ->Arg(0)
            ->Arg(1)
            ->Arg(10)
            ->Arg(100)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }

    // Initialize takes the flags it knows out of argv, so whatever is left after the program's
    // name is a mistyped or unknown argument.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
