#include "engine/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/video/VideoDecoder.h"
#include "engine/video/VideoPlayerService.h"

ENGINE_REGISTER_COMPONENT_AS(engine::VideoPlayer, "VideoPlayer")

namespace engine {

namespace {
// Frames one player may decode in one frame of the game; a player that falls further behind shows
// the latest it reached and catches up over the next frames (or seeks, when far behind).
constexpr int kDecodeBudgetPerFrame = 8;
} // namespace

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() = default;

std::string VideoPlayer::FilePath() const {
    constexpr std::string_view scheme = "file://";
    if (std::string_view(url).substr(0, scheme.size()) == scheme) {
        return url.substr(scheme.size());
    }
    return url;
}

void VideoPlayer::Register() {
    if (!registered) {
        World::Require().Service<VideoPlayerService>().Register(*this);
        registered = true;
    }
}

void VideoPlayer::Prepare() {
    PrepareWith(nullptr);
}

void VideoPlayer::PrepareWith(std::unique_ptr<VideoDecoder> opened) {
    Register();
    if (decoder != nullptr && url != openedUrl) {
        Stop();
    }
    if (decoder != nullptr) {
        return; // prepared already, or its notification is on the way
    }
    const std::string path = FilePath();
    std::string reason;
    if (opened == nullptr || !opened->IsOpen()) {
        opened.reset();
        if (path.empty()) {
            reason = "no url set";
        } else {
            auto opening = std::make_unique<VideoDecoder>();
            if (opening->Open(path, World::Require().Service<VideoPlayerService>().limits, reason)) {
                opened = std::move(opening);
            }
        }
    }
    if (opened != nullptr) {
        decoder = std::move(opened);
        openedUrl = url;
        preparePending = true;
        playTime = 0.0;
        atEnd = false;
        firstFrameShown = false;
        return;
    }
    errorMessage = "VideoPlayer on '" + gameObject().name + "': cannot play '" + path + "': " + reason;
    Debug::LogError(errorMessage);
    errorPending = true;
}

void VideoPlayer::Play() {
    Prepare();
    if (decoder == nullptr) {
        playing = false;
        return;
    }
    if (playing) {
        return;
    }
    if (atEnd) {
        playTime = 0.0;
        atEnd = false;
    }
    playing = true;
    paused = false;
    playStartFrame = Time::frameCount();
}

void VideoPlayer::Pause() {
    if (decoder != nullptr && playing) {
        playing = false;
        paused = true;
    }
}

void VideoPlayer::Stop() {
    ReleaseDecoder();
}

void VideoPlayer::ReleaseDecoder() {
    decoder.reset();
    openedUrl.clear();
    playTime = 0.0;
    prepared = false;
    preparePending = false;
    playing = false;
    paused = false;
    atEnd = false;
    firstFrameShown = false;
}

void VideoPlayer::SetTime(double seconds) {
    if (decoder == nullptr) {
        return;
    }
    playTime = std::clamp(seconds, 0.0, length());
    atEnd = false;
}

double VideoPlayer::length() const {
    return decoder != nullptr ? decoder->Info().length : 0.0;
}

std::uint64_t VideoPlayer::frameCount() const {
    return decoder != nullptr ? decoder->Info().frameCount : 0;
}

double VideoPlayer::frameRate() const {
    return decoder != nullptr ? decoder->Info().frameRate : 0.0;
}

int VideoPlayer::width() const {
    return decoder != nullptr ? decoder->Info().width : 0;
}

int VideoPlayer::height() const {
    return decoder != nullptr ? decoder->Info().height : 0;
}

std::int64_t VideoPlayer::DecodedFrameCount() const {
    return decoder != nullptr ? decoder->DecodedFrames() : 0;
}

int VideoPlayer::RequestFramesFor(const Texture& texture) {
    World* world = World::Current();
    VideoPlayerService* service = world != nullptr ? world->FindService<VideoPlayerService>() : nullptr;
    return service != nullptr ? service->RequestFramesFor(texture) : 0;
}

void VideoPlayer::Awake() {
    // Known to the service from the start, so that a widget drawing the target reaches it.
    Register();
}

void VideoPlayer::OnEnable() {
    if (playOnAwake && !url.empty()) {
        Play();
    }
}

void VideoPlayer::OnDisable() {
    // A hidden player holds no decoder; enabling it again starts over, as a fresh one would.
    Stop();
}

void VideoPlayer::Advance(double realDeltaSeconds) {
    Ref<VideoPlayer> self(this);
    const bool wanted = std::exchange(frameWanted, false);
    if (decoder != nullptr && url != openedUrl) {
        Stop(); // the url changed under a playing video: it ends here, the new one waits for Play
    }

    // Handlers may Stop, Play another url or destroy the player: look again after each one.
    if (errorPending) {
        errorPending = false;
        const std::string message = errorMessage;
        errorReceived.Invoke(*this, message);
        if (!self) {
            return;
        }
    }
    if (preparePending) {
        preparePending = false;
        prepared = true;
        prepareCompleted.Invoke(*this);
        if (!self) {
            return;
        }
    }
    if (decoder == nullptr) {
        return;
    }

    bool reachedEnd = false;
    if (playing && playStartFrame != Time::frameCount()) {
        // Only at the start: a video that becomes visible half-way goes on from where its clock is.
        const bool holdForFirstFrame =
            waitForFirstFrame && wanted && targetTexture && !firstFrameShown && playTime == 0.0;
        if (!holdForFirstFrame) {
            playTime += realDeltaSeconds * std::max(static_cast<double>(playbackSpeed), 0.0);
            const double end = length();
            if (playTime >= end) {
                reachedEnd = true;
                if (isLooping) {
                    playTime = std::fmod(playTime, end);
                } else {
                    playTime = end;
                    playing = false;
                    atEnd = true;
                }
            }
        }
    }
    if (wanted) {
        ShowFrame();
    }
    if (reachedEnd) {
        loopPointReached.Invoke(*this);
    }
}

void VideoPlayer::ShowFrame() {
    RenderTexture* target = targetTexture.Get();
    if (target == nullptr) {
        return; // nothing to draw into
    }
    const bool changed = decoder->Advance(playTime, kDecodeBudgetPerFrame);
    // Upload again also when the texture was released or drawn over since our last upload.
    const bool stale = uploadedTarget != targetTexture || target->Version() != uploadedVersion;
    if (!changed && !stale) {
        return;
    }
    std::vector<std::uint8_t>& rgba = World::Require().Service<VideoPlayerService>().ConversionScratch();
    int w = 0;
    int h = 0;
    if (!decoder->ConvertPicture(rgba, w, h)) {
        return;
    }
    target->Upload(w, h, rgba);
    uploadedTarget = targetTexture;
    uploadedVersion = target->Version();
    firstFrameShown = true;
    ++uploads;
}

} // namespace engine
