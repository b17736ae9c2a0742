// TesselPictures: decodes the cached pictures of a prepared campaign away from the frame, so that a
// show only hands ready pixels to a texture and fills its view. A job for a campaign with a video
// also loads the engine's video module first (a one-time load of tens of milliseconds that the
// first video show would otherwise pay inside its frame).
//
// One worker thread, started by the first job and stopped (after the file in hand) when the decoder
// is destroyed. Jobs run one at a time in the order given; a job whose owner let go of it before it
// started is skipped, so pixels are only held for campaigns that can still be shown. In inline mode
// a job is decoded at once on the calling thread (tests that step a world in game time use it; the
// game never does).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/image/DecodeImage.h"

class TesselPictures {
public:
    enum class Mode { Worker, Inline };

    // The pictures of one job, in the order their files were given.
    class Job {
    public:
        // True once every file was read and decoded, or one failed.
        bool Done() const;
        // After Done(): the index of the file that could not be read or decoded, with the reason.
        std::optional<std::size_t> Failed() const;
        std::string Error() const;
        // After Done() without a failure: the decoded pixels, moved out (each may be taken once).
        engine::DecodedImage Take(std::size_t index);
        const std::vector<std::filesystem::path>& Files() const { return files; }

    private:
        friend class TesselPictures;
        std::vector<std::filesystem::path> files;
        engine::ImageLimits limits;
        bool loadVideoModule = false;
        mutable std::mutex mutex;
        bool done = false;
        std::optional<std::size_t> failed;
        std::string error;
        std::vector<engine::DecodedImage> images;
    };

    // Replaces the decode of a file's bytes (tests: a decode that waits, or counts).
    using DecodeFn = std::function<bool(std::span<const std::uint8_t>, engine::DecodedImage&,
                                        const engine::ImageLimits&, std::string*)>;

    explicit TesselPictures(Mode mode = Mode::Worker, DecodeFn decode = {});
    ~TesselPictures();
    TesselPictures(const TesselPictures&) = delete;
    TesselPictures& operator=(const TesselPictures&) = delete;

    // Queues the files for decoding under `limits` (after loading the video module when
    // `loadVideoModule`). The caller holds the job; dropping it cancels a job that has not started and
    // frees its pixels.
    std::shared_ptr<Job> Decode(std::vector<std::filesystem::path> files, const engine::ImageLimits& limits,
                                bool loadVideoModule = false);
    // Blocks until every job queued so far is done or skipped (tests and benchmarks; never a frame).
    void WaitIdle();
    Mode mode() const { return runMode; }
    // Files decoded successfully since the decoder was made.
    std::int64_t DecodedFiles() const;

private:
    void Run(Job& job);
    void WorkerLoop();

    Mode runMode;
    DecodeFn decodeFn;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::weak_ptr<Job>> queue;
    bool busy = false;
    bool stopping = false;
    std::int64_t decoded = 0;
    std::thread worker;
};
