// VideoPlayer: plays a local video file (a downloaded file in the cache) into a RenderTexture.
//
// The frame loop drives it: VideoPlayerService advances every player in the Animate phase by the
// frame's real (unscaled) delta, so a video keeps playing over a game paused with a time scale of
// 0, and delivers the notifications from there, never from inside the call that caused them.
//
// Frames are decoded only when something draws them: whoever shows the target texture calls
// RequestFrame() (or RequestFramesFor(texture)) each frame it draws; the next Animate phase then
// decodes up to the frame for the current time and uploads it. A headless run that draws nothing
// keeps the clock and the notifications without decoding a single frame.
//
// Sections: configuration; notifications; control; state; drawing; frame loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/texture/Texture.h"

namespace engine {

class VideoDecoder;

class VideoPlayer final : public Behaviour {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    // --- configuration -------------------------------------------------------------------------
    // Path of a local file; a "file://" prefix is accepted. Changing it stops what was playing; the
    // next Prepare or Play opens the new file.
    std::string url;
    // Play as soon as the component becomes enabled (when a url is set).
    bool playOnAwake = true;
    // Wrap to the start at the end instead of stopping; the end notification fires on every pass.
    bool isLooping = false;
    // Where the frames go; the player never owns it.
    Ref<RenderTexture> targetTexture;
    // While frames are wanted, the clock starts only once the first frame is in the texture.
    bool waitForFirstFrame = true;
    // Rate of the video clock against real time (0 holds it); negative values count as 0.
    float playbackSpeed = 1.0f;

    template <class V> void Reflect(V& v) {
        v.Field("url", url);
        v.Field("playOnAwake", playOnAwake);
        v.Field("isLooping", isLooping);
        v.Field("targetTexture", targetTexture);
        v.Field("waitForFirstFrame", waitForFirstFrame);
        v.Field("playbackSpeed", playbackSpeed);
        v.Method("Prepare", &VideoPlayer::Prepare);
        v.Method("Play", &VideoPlayer::Play);
        v.Method("Pause", &VideoPlayer::Pause);
        v.Method("Stop", &VideoPlayer::Stop);
    }

    // --- notifications (all from the frame loop's Animate phase) --------------------------------
    // Once per successful preparation (again after a Stop or a new url).
    Event<void(VideoPlayer&)> prepareCompleted;
    // Each time playback reaches the end (every pass when looping, at most once a frame).
    Event<void(VideoPlayer&)> loopPointReached;
    // The file could not be opened; the text names the file and the reason.
    Event<void(VideoPlayer&, const std::string&)> errorReceived;

    // --- control -------------------------------------------------------------------------------
    // Opens the file and reads its length and size (no frame is decoded). A file that cannot be
    // opened logs an engine error naming it and fires errorReceived; it never reports prepared.
    void Prepare();
    // Prepare with a decoder already opened on the file of `url` (opened ahead of time, on a worker
    // thread, so that the frame does not pay for the open). A null or closed one: Prepare(). When
    // `url` is open already, that one is kept and `opened` is dropped.
    void PrepareWith(std::unique_ptr<VideoDecoder> opened);
    // Prepares when needed, then plays: from where it was paused, or from the start after the end.
    void Play();
    // Holds the clock where it is; Play resumes.
    void Pause();
    // Back to time 0, frees the decoder (isPrepared is false until the next Prepare or Play).
    void Stop();
    // Moves the clock (clamped to the video); shown frames follow with a seek when far.
    void SetTime(double seconds);

    // --- state ---------------------------------------------------------------------------------
    bool isPrepared() const { return prepared; }
    bool isPlaying() const { return playing; }
    bool isPaused() const { return paused; }
    // Seconds from the start of the video; stays at the length after the end (unless looping).
    double time() const { return playTime; }
    // The following read 0 until the file has been opened.
    double length() const;
    std::uint64_t frameCount() const;
    double frameRate() const;
    int width() const;
    int height() const;

    // --- drawing -------------------------------------------------------------------------------
    // Asks for the picture of the current time in the target texture at the next Animate phase.
    // Called by whoever draws the texture, every frame it draws it.
    void RequestFrame() { frameWanted = true; }
    // RequestFrame() on every player of the world in force whose target is `texture`; the number
    // of players found. For widgets that know only the texture they show.
    static int RequestFramesFor(const Texture& texture);
    // Debug counters: frames out of the decoder since the file was opened, and uploads into the
    // target texture since the player was created.
    std::int64_t DecodedFrameCount() const;
    std::int64_t UploadedFrameCount() const { return uploads; }

    // --- frame loop ----------------------------------------------------------------------------
    // Called by VideoPlayerService once per frame: notifications, the clock, the wanted frame.
    void Advance(double realDeltaSeconds);
    // Frees the decoder without notifications (the world is closing).
    void ReleaseDecoder();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Register();
    std::string FilePath() const;
    void ShowFrame();

    std::unique_ptr<VideoDecoder> decoder;
    std::string openedUrl;
    std::string errorMessage;
    double playTime = 0.0;
    std::int64_t playStartFrame = -1; // the frame Play was called in: the clock starts after it
    std::int64_t uploads = 0;
    std::uint64_t uploadedVersion = 0; // the target's version right after our last upload
    Ref<RenderTexture> uploadedTarget;
    bool prepared = false;
    bool preparePending = false;
    bool errorPending = false;
    bool playing = false;
    bool paused = false;
    bool atEnd = false;
    bool frameWanted = false;
    bool firstFrameShown = false;
    bool registered = false;
};

} // namespace engine
