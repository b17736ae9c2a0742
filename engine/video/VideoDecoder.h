// VideoDecoder: one open video file on FFmpeg's libraries (libavformat demuxes, libavcodec decodes,
// libswscale converts to RGBA). Owned by a VideoPlayer; everything FFmpeg allocates is freed by
// Close() or the destructor. Main thread only, no threads of its own.
//
// The files come from a server through the download cache, so they are treated as hostile: only
// local files are read (no other protocol), only MP4/QuickTime and Matroska/WebM containers and
// the usual web video codecs are accepted, and frames larger than the limits are refused before
// the decoder allocates them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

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
    bool IsOpen() const { return format != nullptr; }
    const VideoInfo& Info() const { return info; }

    // Decodes towards the frame that shows at `seconds` (the last one starting at or before it),
    // decoding at most `budget` frames; seeks instead when the time went backwards or far ahead.
    // True when the current picture changed. Frames skipped on the way are decoded but never
    // converted.
    bool Advance(double seconds, int budget);
    bool HasPicture() const { return hasPicture; }
    // Start time of the current picture in seconds from the beginning of the video.
    double PictureTime() const { return pictureTime; }
    // Converts the current picture to RGBA, rows top to bottom. False when there is none.
    bool ConvertPicture(std::vector<std::uint8_t>& rgba, int& pictureWidth, int& pictureHeight);

    // Frames the decoder has produced since Open (a debug counter for tests and benchmarks).
    std::int64_t DecodedFrames() const { return decodedFrames; }

private:
    bool ReceiveFrame(AVFrame* into);
    void Seek(double seconds);
    double FrameSeconds(const AVFrame& frame) const;

    VideoLimits limits;
    VideoInfo info;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* current = nullptr; // the picture on show
    AVFrame* next = nullptr;    // decoded one step too far, waits for its time
    AVFrame* scratch = nullptr;
    SwsContext* scaler = nullptr;
    int streamIndex = -1;
    std::int64_t startTimestamp = 0;
    double timeBase = 0.0;
    bool hasPicture = false;
    bool hasNext = false;
    double pictureTime = 0.0;
    double nextTime = 0.0;
    double lastFrameTime = -1.0; // of the latest frame out of the decoder, -1 right after open or seek
    double seekedTo = 0.0;
    bool packetPending = false; // read but refused with EAGAIN; sent again before reading more
    bool draining = false;      // the end of the file was reached, the decoder is being flushed
    bool finished = false;      // no more frames until the next seek
    std::int64_t decodedFrames = 0;
};

} // namespace engine
