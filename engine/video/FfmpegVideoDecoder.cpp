// The FFmpeg-backed video decoder, built as the shared module lumo_video_ffmpeg (see
// VideoDecoderBackend.h): libavformat demuxes, libavcodec decodes, libswscale converts to RGBA.
// Everything FFmpeg allocates is freed by Close() or the destructor. One thread at a time (opened on
// a worker, played on the main thread, say), no threads of its own.
//
// The files come from a server through the download cache, so they are treated as hostile: only
// local files are read (no other protocol), only MP4/QuickTime and Matroska/WebM containers and
// the usual web video codecs are accepted, and frames larger than the limits are refused before
// the decoder allocates them.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <new>
#include <system_error>

#include "engine/video/VideoDecoderBackend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace engine {

namespace {

// A jump further ahead than this seeks instead of decoding every frame in between.
constexpr double kSeekAheadSeconds = 1.0;
// Slack for frame times that come out of a time base a hair off the playback clock.
constexpr double kTimeEpsilon = 1e-4;

// The containers and codecs that house videos are made in. Anything else (playlists, raw streams,
// image sequences, exotic codecs) is refused, which keeps most of FFmpeg's parsers out of reach of
// a downloaded file.
constexpr const char* kAcceptedFormats = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
constexpr std::array kAcceptedCodecs{AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_MPEG4,
                                     AV_CODEC_ID_VP8,  AV_CODEC_ID_VP9,  AV_CODEC_ID_AV1};

std::string Describe(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

// Our own error names the file and the reason; FFmpeg's lines would only repeat it on stderr,
// outside the engine log.
void QuietLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

class FfmpegVideoDecoder final : public VideoDecoderBackend {
public:
    FfmpegVideoDecoder() = default;
    ~FfmpegVideoDecoder() override;
    FfmpegVideoDecoder(const FfmpegVideoDecoder&) = delete;
    FfmpegVideoDecoder& operator=(const FfmpegVideoDecoder&) = delete;

    bool Open(const std::filesystem::path& file, const VideoLimits& limits, std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return format != nullptr; }
    const VideoInfo& Info() const override { return info; }
    bool Advance(double seconds, int budget) override;
    bool HasPicture() const override { return hasPicture; }
    double PictureTime() const override { return pictureTime; }
    bool ConvertPicture(std::vector<std::uint8_t>& rgba, int& pictureWidth, int& pictureHeight) override;
    std::int64_t DecodedFrames() const override { return decodedFrames; }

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

} // namespace

FfmpegVideoDecoder::~FfmpegVideoDecoder() {
    Close();
}

bool FfmpegVideoDecoder::Open(const std::filesystem::path& file, const VideoLimits& openLimits,
                              std::string& error) {
    Close();
    QuietLibraryLog();
    limits = openLimits;

    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = "no such file";
        return false;
    }

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kAcceptedFormats, 0);
    // "file:" in front, so that a colon in a relative path is never read as a protocol name.
    const std::string url = "file:" + file.string();
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        format = nullptr; // freed by avformat_open_input
        error = "not a readable video file (" + Describe(opened) + ")";
        return false;
    }
    if (const int found = avformat_find_stream_info(format, nullptr); found < 0) {
        error = "cannot read its streams (" + Describe(found) + ")";
        Close();
        return false;
    }

    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0) {
        error =
            streamIndex == AVERROR_DECODER_NOT_FOUND ? "no decoder for its video stream" : "no video stream";
        Close();
        return false;
    }
    AVStream* stream = format->streams[streamIndex];
    const AVCodecParameters* parameters = stream->codecpar;
    if (std::find(kAcceptedCodecs.begin(), kAcceptedCodecs.end(), parameters->codec_id) ==
        kAcceptedCodecs.end()) {
        error = std::string("video codec '") + avcodec_get_name(parameters->codec_id) + "' is not accepted";
        Close();
        return false;
    }
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > limits.maxWidth ||
        parameters->height > limits.maxHeight) {
        error = "frame size " + std::to_string(parameters->width) + "x" + std::to_string(parameters->height) +
                " is outside the limit of " + std::to_string(limits.maxWidth) + "x" +
                std::to_string(limits.maxHeight);
        Close();
        return false;
    }

    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr || avcodec_parameters_to_context(codec, parameters) < 0) {
        error = "cannot set up the decoder";
        Close();
        return false;
    }
    // Decoding runs on the main thread inside the frame; no decoder threads behind the engine's back.
    codec->thread_count = 1;
    // The decoder refuses any frame bigger than the limit before allocating it (a stream may change
    // size after its header).
    codec->max_pixels = static_cast<std::int64_t>(limits.maxWidth) * limits.maxHeight;
    if (const int ready = avcodec_open2(codec, decoder, nullptr); ready < 0) {
        error = "cannot open the decoder (" + Describe(ready) + ")";
        Close();
        return false;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }

    timeBase = av_q2d(stream->time_base);
    startTimestamp = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const AVRational rate = av_guess_frame_rate(format, stream, nullptr);
    info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    info.width = parameters->width;
    info.height = parameters->height;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        info.length = static_cast<double>(stream->duration) * timeBase;
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        info.length = static_cast<double>(format->duration) / AV_TIME_BASE;
    } else if (stream->nb_frames > 0 && info.frameRate > 0.0) {
        info.length = static_cast<double>(stream->nb_frames) / info.frameRate;
    }
    if (!(info.length > 0.0)) {
        error = "its length is unknown";
        Close();
        return false;
    }
    if (stream->nb_frames > 0) {
        info.frameCount = static_cast<std::uint64_t>(stream->nb_frames);
    } else {
        info.frameCount = static_cast<std::uint64_t>(std::llround(info.length * info.frameRate));
    }

    packet = av_packet_alloc();
    current = av_frame_alloc();
    next = av_frame_alloc();
    scratch = av_frame_alloc();
    if (packet == nullptr || current == nullptr || next == nullptr || scratch == nullptr) {
        error = "out of memory";
        Close();
        return false;
    }
    return true;
}

void FfmpegVideoDecoder::Close() {
    sws_freeContext(scaler);
    scaler = nullptr;
    av_frame_free(&current);
    av_frame_free(&next);
    av_frame_free(&scratch);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format != nullptr) {
        avformat_close_input(&format);
    }
    info = VideoInfo{};
    streamIndex = -1;
    startTimestamp = 0;
    timeBase = 0.0;
    hasPicture = false;
    hasNext = false;
    pictureTime = 0.0;
    nextTime = 0.0;
    lastFrameTime = -1.0;
    seekedTo = 0.0;
    packetPending = false;
    draining = false;
    finished = false;
    decodedFrames = 0;
}

bool FfmpegVideoDecoder::Advance(double seconds, int budget) {
    if (!IsOpen()) {
        return false;
    }
    const double halfFrame = 0.5 / std::max(info.frameRate, 1.0);
    if (hasPicture && seconds + halfFrame < pictureTime) {
        Seek(seconds); // back in time: a loop, a restart, a seek
    } else if (seconds > std::max(lastFrameTime, seekedTo) + kSeekAheadSeconds) {
        Seek(seconds);
    }

    bool changed = false;
    if (hasNext && nextTime <= seconds + kTimeEpsilon) {
        std::swap(current, next);
        av_frame_unref(next);
        pictureTime = nextTime;
        hasNext = false;
        hasPicture = true;
        changed = true;
    }
    while (!hasNext && !finished && budget > 0) {
        if (!ReceiveFrame(scratch)) {
            break;
        }
        --budget;
        const double frameTime = lastFrameTime;
        if (!hasPicture || frameTime <= seconds + kTimeEpsilon) {
            av_frame_unref(current);
            av_frame_move_ref(current, scratch);
            pictureTime = frameTime;
            hasPicture = true;
            changed = true;
        } else {
            av_frame_move_ref(next, scratch);
            nextTime = frameTime;
            hasNext = true;
        }
    }
    return changed;
}

bool FfmpegVideoDecoder::ReceiveFrame(AVFrame* into) {
    // Each pass either takes a frame out, reads a packet or sends one; the cap keeps a damaged file
    // from holding the frame.
    for (int passes = 0; passes < 4 * limits.maxPacketsPerFrame; ++passes) {
        const int received = avcodec_receive_frame(codec, into);
        if (received == 0) {
            ++decodedFrames;
            lastFrameTime = FrameSeconds(*into);
            return true;
        }
        if (received != AVERROR(EAGAIN) || draining) {
            finished = true; // the end of the stream, or a decoder that gave up
            return false;
        }
        if (!packetPending) {
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                // End of file (or a read error, which ends it just the same): flush what is buffered.
                avcodec_send_packet(codec, nullptr);
                draining = true;
                continue;
            }
            if (packet->stream_index != streamIndex) {
                av_packet_unref(packet);
                continue;
            }
            packetPending = true;
        }
        const int sent = avcodec_send_packet(codec, packet);
        if (sent == AVERROR(EAGAIN)) {
            continue; // take a frame out first, then send the same packet again
        }
        // Sent, or damaged and skipped.
        packetPending = false;
        av_packet_unref(packet);
    }
    return false;
}

void FfmpegVideoDecoder::Seek(double seconds) {
    const auto target =
        startTimestamp + static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0) / timeBase));
    if (av_seek_frame(format, streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
        // Some files have no index to seek by; their start is always reachable.
        av_seek_frame(format, streamIndex, startTimestamp, AVSEEK_FLAG_BACKWARD);
    }
    avcodec_flush_buffers(codec);
    if (packetPending) {
        av_packet_unref(packet);
        packetPending = false;
    }
    av_frame_unref(next);
    hasNext = false;
    hasPicture = false; // the first frame after the seek is taken whatever its time
    lastFrameTime = -1.0;
    seekedTo = seconds;
    draining = false;
    finished = false;
}

double FfmpegVideoDecoder::FrameSeconds(const AVFrame& frame) const {
    std::int64_t timestamp = frame.best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) {
        timestamp = frame.pts;
    }
    if (timestamp == AV_NOPTS_VALUE) {
        // No time stamp at all: count one frame on from the previous one.
        const double step = info.frameRate > 0.0 ? 1.0 / info.frameRate : 0.0;
        return lastFrameTime < 0.0 ? seekedTo : lastFrameTime + step;
    }
    return static_cast<double>(timestamp - startTimestamp) * timeBase;
}

bool FfmpegVideoDecoder::ConvertPicture(std::vector<std::uint8_t>& rgba, int& pictureWidth,
                                        int& pictureHeight) {
    if (!hasPicture) {
        return false;
    }
    const int w = current->width;
    const int h = current->height;
    if (w <= 0 || h <= 0 || w > limits.maxWidth || h > limits.maxHeight) {
        return false;
    }
    scaler = sws_getCachedContext(scaler, w, h, static_cast<AVPixelFormat>(current->format), w, h,
                                  AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler == nullptr) {
        return false;
    }
    rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::array<std::uint8_t*, 4> planes{rgba.data(), nullptr, nullptr, nullptr};
    std::array<int, 4> strides{w * 4, 0, 0, 0};
    sws_scale(scaler, current->data, current->linesize, 0, h, planes.data(), strides.data());
    pictureWidth = w;
    pictureHeight = h;
    return true;
}

} // namespace engine

extern "C" __attribute__((visibility("default"))) engine::VideoDecoderBackend*
lumo_video_create_decoder(int version) {
    if (version != engine::kVideoModuleVersion) {
        return nullptr;
    }
    return new (std::nothrow) engine::FfmpegVideoDecoder();
}
