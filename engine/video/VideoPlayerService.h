// VideoPlayerService: the engine service that runs every VideoPlayer of a world.
//
// Phase: Animate (after Update and the coroutine pass, like the animators). Each frame it advances
// the players by Time::unscaledDeltaTime(), so videos run over a game paused by its time scale,
// delivers their prepared, end and error notifications, and decodes the frames asked for since the
// previous pass. On Shutdown it frees every player's decoder while the players still exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/video/VideoDecoder.h"

namespace engine {

class Texture;
class VideoPlayer;

class VideoPlayerService final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Video;
    // Applied to every file opened from now on.
    VideoLimits limits;

    // Called by a player when it awakes (or first prepares, when that comes first). Players registered during
    // a pass join from the next frame; destroyed ones drop out by themselves.
    void Register(VideoPlayer& player);
    // RequestFrame() on every live player whose target is `texture`; the number found.
    int RequestFramesFor(const Texture& texture);
    // Live players registered with this world.
    std::size_t PlayerCount() const;
    // The RGBA buffer frames are converted into before they are uploaded, shared by all players.
    std::vector<std::uint8_t>& ConversionScratch() { return scratch; }

    void Animate() override;
    void Shutdown() override;

private:
    std::vector<Ref<VideoPlayer>> players;
    std::vector<Ref<VideoPlayer>> snapshot;
    std::vector<std::uint8_t> scratch;
};

} // namespace engine
