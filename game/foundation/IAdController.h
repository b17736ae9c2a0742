// IAdController: the mediation controller as the rest of the game sees it: the ad facade
// (AdsManager), the remote configuration that starts it, the consent flow, the main menu's privacy
// button and the house-ad views that report to it. The controller (game/advertising, Quenta)
// implements it and publishes itself when it wakes; nobody below it names its type.
//
//     IAdController* ads = IAdController::Instance();
//     if (ads != nullptr && !ads->IsMediationInitialized()) ads->Initialize();
#pragma once

#include <string>

#include "game/foundation/Enums.h"
#include "game/foundation/ServiceSlot.h"

class IHouseAdController;

class IAdController {
public:
    // The live controller, or null (none created yet, or its object is being destroyed).
    static IAdController* Instance() { return slot.Get(); }
    // Called by an implementation at Awake once it is the instance that stays.
    template <class C> static void Publish(C& controller) { slot.Publish(controller); }

    // --- start-up and the ad timer -------------------------------------------------------------------
    // The SDK was initialised with a key (the controller's IsInitialized).
    virtual bool IsMediationInitialized() const = 0;
    // Starts consent, keys and the SDK; the facade calls it again on every refusal while not ready.
    virtual void Initialize() = 0;
    // The ad-timer window is over: full-screen ads may show.
    virtual bool IsAdTimerOver() const = 0;
    // Starts a new ad-timer window (after a full-screen ad closed).
    virtual void ResetAdTimer() = 0;

    // --- network ads ---------------------------------------------------------------------------------
    // True when an interstitial was shown; refuses inside the ad-timer window.
    virtual bool ShowInterstitial() = 0;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
    virtual bool IsRewardedVideoAvailable() = 0;
    virtual void ShowRewardedVideo() = 0;

    // --- house ads through the cross-promotion manager -----------------------------------------------
    // The manager on the controller's object, or null while there is none.
    virtual IHouseAdController* HouseAds() const = 0;
    // Interstitials obey the ad-timer window; each is true when it was shown.
    virtual bool ShowCrosspromoInterstitialVideo() = 0;
    virtual bool ShowCrosspromoInterstitial() = 0;
    virtual bool ShowCrosspromoNativeVideoAd() = 0;
    virtual bool ShowCrosspromoNativeAd() = 0;
    virtual void HideCrosspromoNativeAd() = 0;
    virtual void ShowCrosspromoVideo() = 0;

    // --- consent -------------------------------------------------------------------------------------
    virtual void ShowConsentDialogue() = 0;

    // --- analytics (dropped while the analytics bridge is absent) ------------------------------------
    virtual void SceneLoadEvent(const std::string& levelName) = 0;
    virtual void LevelStartEvent(int levelIndex) = 0;
    virtual void LevelWinEvent(int levelIndex) = 0;
    virtual void LevelFailedEvent(int levelIndex) = 0;
    virtual void CrossPromoAdDisplayed(AdTypes adType, const std::string& applicationName) = 0;
    virtual void CrossPromoAdClicked(AdTypes adType, const std::string& applicationName) = 0;

protected:
    ~IAdController() = default;

private:
    static inline ServiceSlot<IAdController> slot{};
};
