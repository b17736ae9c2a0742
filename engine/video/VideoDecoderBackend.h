// VideoDecoderBackend: what a video decoding module provides. The FFmpeg-backed decoder lives in a
// shared module of its own (lumo_video_ffmpeg), opened on the first VideoDecoder::Open, so a program
// that never plays a video never loads FFmpeg and its hundred-odd libraries. The module exports one
// C function, kVideoModuleEntry, returning a new backend; the engine owns it and deletes it through
// the virtual destructor (the module and the engine share one C++ runtime).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct VideoLimits {
    int maxWidth = 4096;
    int maxHeight = 4096;
    // Packets read while looking for one frame before the call gives up until the next one, so a
    // file full of undecodable data cannot stall a frame.
    int maxPacketsPerFrame = 64;
};

struct VideoInfo {
    int width = 0;
    int height = 0;
    double length = 0.0;    // seconds
    double frameRate = 0.0; // frames per second
    std::uint64_t frameCount = 0;
};

// Raised whenever this interface or the structs above change, so a stale module is refused instead
// of being called with the wrong layout.
inline constexpr int kVideoModuleVersion = 1;

class VideoDecoderBackend {
public:
    virtual ~VideoDecoderBackend() = default;
    virtual bool Open(const std::filesystem::path& file, const VideoLimits& limits, std::string& error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual const VideoInfo& Info() const = 0;
    virtual bool Advance(double seconds, int budget) = 0;
    virtual bool HasPicture() const = 0;
    virtual double PictureTime() const = 0;
    virtual bool ConvertPicture(std::vector<std::uint8_t>& rgba, int& pictureWidth, int& pictureHeight) = 0;
    virtual std::int64_t DecodedFrames() const = 0;
};

// The module's one exported symbol: `VideoDecoderBackend* lumo_video_create_decoder(int version)`,
// null when the module was built for another version.
inline constexpr const char* kVideoModuleEntry = "lumo_video_create_decoder";
using VideoModuleEntry = VideoDecoderBackend* (*)(int version);

} // namespace engine
