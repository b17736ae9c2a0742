// What the video tests share: a world with one player, a journal of its notifications, and a
// stand-in for the widget that draws the player's texture.
#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/texture/Texture.h"
#include "engine/video/VideoPlayer.h"
#include "tests/engine/video/GeneratedVideos.h"

namespace videotest {

// Counts the notifications and what the player said at each.
struct Journal {
    int prepared = 0;
    int ended = 0;
    int errors = 0;
    std::vector<double> endTimes;
    std::vector<bool> playingAtEnd;
    std::string lastError;

    void Watch(engine::VideoPlayer& player) {
        player.prepareCompleted.Add([this](engine::VideoPlayer&) { ++prepared; });
        player.loopPointReached.Add([this](engine::VideoPlayer& p) {
            ++ended;
            endTimes.push_back(p.time());
            playingAtEnd.push_back(p.isPlaying());
        });
        player.errorReceived.Add([this](engine::VideoPlayer&, const std::string& message) {
            ++errors;
            lastError = message;
        });
    }
};

// Draws a texture the way a raw image widget does: asks for its frame every frame it is shown.
class TextureDrawer final : public engine::Behaviour {
public:
    engine::Ref<engine::RenderTexture> texture;

protected:
    void LateUpdate() override {
        if (engine::RenderTexture* shown = texture.Get()) {
            engine::VideoPlayer::RequestFramesFor(*shown);
        }
    }
};

class VideoTest : public ::testing::Test {
protected:
    VideoTest() {
        object = engine::GameObject::Create("Video");
        player = object->AddComponent<engine::VideoPlayer>();
        journal.Watch(*player);
    }

    // The named generated clip, or empty (the test then skips with GeneratedVideos::Why).
    static std::filesystem::path Clip(const std::string& name) { return GeneratedVideos::Get().Clip(name); }
    static std::string Why(const std::string& name) { return GeneratedVideos::Get().Why(name); }

    // A texture the player draws into, shown by a drawer on the player's object.
    engine::RenderTexture& DrawnTexture() {
        texture = std::make_unique<engine::RenderTexture>(8, 8);
        player->targetTexture = texture.get();
        drawer = object->AddComponent<TextureDrawer>();
        drawer->texture = texture.get();
        return *texture;
    }

    // Red, green and blue 0..255 of one pixel of `from`.
    static glm::vec3 Pixel(const engine::Texture& from, int x, int y) {
        const auto& p = from.Pixels();
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(from.width()) +
                               static_cast<std::size_t>(x)) *
                              4;
        return {p[i], p[i + 1], p[i + 2]};
    }

    engine::testkit::TestWorld t;
    engine::GameObject* object = nullptr;
    engine::VideoPlayer* player = nullptr;
    Journal journal;
    std::unique_ptr<engine::RenderTexture> texture;
    TextureDrawer* drawer = nullptr;
};

} // namespace videotest
