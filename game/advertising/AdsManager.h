// AdsManager: the static facade through which every screen asks for advertising. A screen names a
// placement; the facade looks it up in the project settings and, by the placement's type, asks
// the mediation controller (IAdController) for a network interstitial, a house (cross-promotion) interstitial
// with a network fallback, or one of the two by a counter kept in the save file. It holds no state
// and never throws: every refusal is a framework log line.
#pragma once

#include <string>

#include "game/foundation/Enums.h"

class AdsManager {
public:
    // Applies the placement rules. False only when the placement is not defined in the settings;
    // true says the placement exists, not that an ad appeared.
    static bool ShowAds(PlacementNames placementName);

    // The three roads of ShowAds.
    static void ShowAdvertisement(PlacementNames placementName);
    static void ShowHouseAdvertisement(PlacementNames placementName);
    static void ShowHouseAdvertisementConditional(PlacementNames placementName);

    // The placement is only named in the log line.
    static void ShowBanner(PlacementNames placementName);
    static void HideBanner();
    static void ShowCrosspromoVideo();
    static void ShowCrosspromoNativeAd();
    // Called when the loading screen hands over to the level; it has no effect.
    static void HideCrosspromoNativeAd();

    // Analytics forwards, skipped silently while the controller is not ready.
    static void SceneLoadEvent(const std::string& currentScene);
    static void LevelStartEvent(int levelIndex);
    static void LevelCompletedEvent(int levelIndex);
    static void LevelFailedEvent(int levelIndex);

    // Readiness guards: the controller exists; it is initialised (a refusal asks it to initialise).
    static bool IsQuAvailable();
    static bool IsQuInitialized();

private:
    // Both guards, in order, stopping at the first refusal.
    static bool IsReady();
};
