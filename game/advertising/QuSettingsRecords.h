// Small records of the mediation settings: the ad network's app id and the analytics keys of one
// platform, built from the back end's key records.
#pragma once

#include <string>
#include <utility>

class AdMobIDs {
public:
    std::string AppID;

    AdMobIDs() = default;
    explicit AdMobIDs(std::string appId) : AppID(std::move(appId)) {}

    template <class V> void Reflect(V& v) { v.Field("AppID", AppID); }
};

class GameAnalyticsIDs {
public:
    std::string GameKey;
    std::string SecretKey;

    GameAnalyticsIDs() = default;
    GameAnalyticsIDs(std::string gameKey, std::string secretKey)
        : GameKey(std::move(gameKey)), SecretKey(std::move(secretKey)) {}

    template <class V> void Reflect(V& v) {
        v.Field("GameKey", GameKey);
        v.Field("SecretKey", SecretKey);
    }
};
