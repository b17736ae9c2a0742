// VideoDecoder: one open video file. Owned by a VideoPlayer; used by one thread at a time (it may be
// opened on a worker thread and handed to a player, VideoPlayer::PrepareWith). The decoding itself
// is done by the FFmpeg-backed module (VideoDecoderBackend.h), loaded by the first Open in the
// process (VideoModule.h); a module that cannot be loaded makes Open fail with the reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/VideoDecoderBackend.h"

namespace engine {

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens a local file, its best video stream and that stream's decoder, and reads the length.
    // No frame is decoded. False with a reason in `error` (everything opened so far is closed).
    bool Open(const std::filesystem::path& file, const VideoLimits& limits, std::string& error);
    void Close();
    bool IsOpen() const { return backend != nullptr && backend->IsOpen(); }
    const VideoInfo& Info() const;

    // Decodes towards the frame that shows at `seconds` (the last one starting at or before it),
    // decoding at most `budget` frames; seeks instead when the time went backwards or far ahead.
    // True when the current picture changed. Frames skipped on the way are decoded but never
    // converted.
    bool Advance(double seconds, int budget);
    bool HasPicture() const { return backend != nullptr && backend->HasPicture(); }
    // Start time of the current picture in seconds from the beginning of the video.
    double PictureTime() const { return backend != nullptr ? backend->PictureTime() : 0.0; }
    // Converts the current picture to RGBA, rows top to bottom. False when there is none.
    bool ConvertPicture(std::vector<std::uint8_t>& rgba, int& pictureWidth, int& pictureHeight);

    // Frames the decoder has produced since Open (a debug counter for tests and benchmarks).
    std::int64_t DecodedFrames() const { return backend != nullptr ? backend->DecodedFrames() : 0; }

private:
    std::unique_ptr<VideoDecoderBackend> backend;
};

} // namespace engine
