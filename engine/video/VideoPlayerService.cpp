/*
 * Keeps the list of players and drives it once per frame. Animate drops the entries whose player
 * is gone, copies the rest and advances the enabled ones by one shared time step. RequestFramesFor
 * and PlayerCount read the same list between those passes, so they skip dead entries themselves.
 */
#include "engine/video/VideoPlayerService.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/video/VideoPlayer.h"

namespace engine {

// There is no duplicate check, so a player must register once; a second entry would advance it
// twice per frame.
void VideoPlayerService::Register(VideoPlayer& player) {
    players.emplace_back(&player);
}

int VideoPlayerService::RequestFramesFor(const Texture& texture) {
    int found = 0;
    for (const Ref<VideoPlayer>& ref : players) {
        VideoPlayer* player = ref.Get();
        if (player != nullptr && player->targetTexture.Get() == &texture) {
            player->RequestFrame();
            ++found;
        }
    }
    return found;
}

std::size_t VideoPlayerService::PlayerCount() const {
    return static_cast<std::size_t>(std::count_if(
        players.begin(), players.end(), [](const Ref<VideoPlayer>& ref) { return ref.Get() != nullptr; }));
}

void VideoPlayerService::Animate() {
    std::erase_if(players, [](const Ref<VideoPlayer>& ref) { return ref.Get() == nullptr; });
    // A copy: notification handlers create, stop and destroy players.
    snapshot = players;
    const double delta = Time::unscaledDeltaTime();
    for (const Ref<VideoPlayer>& ref : snapshot) {
        VideoPlayer* player = ref.Get();
        if (player != nullptr && !player->IsDestroyPending() && player->isActiveAndEnabled()) {
            player->Advance(delta);
        }
    }
    snapshot.clear();
}

void VideoPlayerService::Shutdown() {
    for (const Ref<VideoPlayer>& ref : players) {
        if (VideoPlayer* player = ref.Get()) {
            player->ReleaseDecoder();
        }
    }
    players.clear();
    // clear() would keep the capacity; swapping with an empty vector gives the memory back.
    std::vector<std::uint8_t>().swap(scratch);
}

} // namespace engine
