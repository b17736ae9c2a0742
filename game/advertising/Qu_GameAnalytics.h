// Qu_GameAnalytics: turns the game's flow events (scene loaded, level started, won, failed) and the
// cross-promotion ad events (house ad displayed, clicked) into events of the analytics SDK
// (platform::AnalyticsAgent). The mediation controller adds it to its own object a few seconds after
// start-up. Every event is also logged. Without the SDK's set-up resource it says so once and sends
// nothing.
#pragma once

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"

class Qu_GameAnalytics final : public engine::Behaviour {
public:
    // The analytics SDK's set-up resource.
    static constexpr const char* kSetupResource = "Platform/Analytics/GameAnalytics";

    void InitializeAnalytics();
    // The SDK was set up from its resource.
    bool IsReady() const { return ready; }

    void SceneLoadEvent(const std::string& LevelName);
    void SceneLoadEvent(const std::string& LevelName, int LevelIndex);
    void LevelStartEvent(const std::string& LevelIndex);
    void LevelWinEvent(const std::string& LevelIndex);
    void LevelFailedEvent(const std::string& LevelIndex);
    void CrossPromoAdDisplayed(AdTypes adType, const std::string& ApplicationName);
    void CrossPromoAdClicked(AdTypes adType, const std::string& ApplicationName);

    // "tesselad" followed by the kind's name in lower case, e.g. "tesselad" + "interstitialvideo".
    static std::string NetworkName(AdTypes adType);

private:
    void AdEvent(bool click, AdTypes adType, const std::string& applicationName);

    engine::Ref<engine::GameObject> GASetupObject;
    bool ready = false;
    bool setupTried = false;
};
