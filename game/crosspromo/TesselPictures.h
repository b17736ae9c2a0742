// TesselPictures: decodes the cached pictures of a prepared campaign away from the frame, so that a
// show only hands ready pixels to a texture and fills its view. A job for a campaign with a video
// also opens that video (the first open in the process loads the engine's video module, tens of
// milliseconds), so that its view's player starts on an open decoder.
//
// One worker thread, started by the first job and stopped (after the file in hand) when the decoder
// is destroyed. Jobs run one at a time in the order given; a job whose owner let go of it before it
// started is skipped, so pixels are only held for campaigns that can still be shown. In inline mode
// a job is decoded at once on the calling thread (tests that step a world in game time use it; the
// game never does).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/image/DecodeImage.h"
#include "engine/util/WorkerThread.h"
#include "engine/video/VideoDecoder.h"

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
        // After Done(): the video opened on its file, moved out; null when there was none, it would
        // not open (the player then opens it itself and reports why), or it was taken.
        std::unique_ptr<engine::VideoDecoder> TakeVideo();
        bool HasVideo() const;
        const std::vector<std::filesystem::path>& Files() const { return files; }
        const std::filesystem::path& Video() const { return video; }

    private:
        friend class TesselPictures;
        std::vector<std::filesystem::path> files;
        engine::ImageLimits limits;
        std::filesystem::path video;
        engine::VideoLimits videoLimits;
        mutable std::mutex mutex;
        bool done = false;
        std::optional<std::size_t> failed;
        std::string error;
        std::vector<engine::DecodedImage> images;
        std::unique_ptr<engine::VideoDecoder> opened;
    };

    // Replaces the decode of a file's bytes (tests: a decode that waits, or counts).
    using DecodeFn = std::function<bool(std::span<const std::uint8_t>, engine::DecodedImage&,
                                        const engine::ImageLimits&, std::string*)>;

    explicit TesselPictures(Mode mode = Mode::Worker, DecodeFn decode = {});
    TesselPictures(const TesselPictures&) = delete;
    TesselPictures& operator=(const TesselPictures&) = delete;

    // Queues the files for decoding under `limits`, and the opening of `video` (when given) under
    // `videoLimits`. The caller holds the job; dropping it cancels a job that has not started and
    // frees what it made.
    std::shared_ptr<Job> Decode(std::vector<std::filesystem::path> files, const engine::ImageLimits& limits,
                                std::filesystem::path video = {},
                                const engine::VideoLimits& videoLimits = {});
    // Blocks until every job queued so far is done or skipped (tests and benchmarks; never a frame).
    void WaitIdle();
    Mode mode() const { return runMode; }
    // Files decoded successfully since the decoder was made.
    std::int64_t DecodedFiles() const;

private:
    void Run(Job& job);

    Mode runMode;
    DecodeFn decodeFn;
    mutable std::mutex mutex; // guards `decoded`
    std::int64_t decoded = 0;
    engine::WorkerThread worker; // last: stopped first, before what its jobs use
};
