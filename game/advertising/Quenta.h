// Quenta: the process-wide controller of network advertising. It lives on one object that
// survives scene loads (GameManager creates "Quenta" when none exists) and enforces the ad timer:
// a window of real time after start-up, and after each closed interstitial, in which no
// interstitial, network or house, may be shown. The rest of the game reaches it through
// IAdController (game/foundation), which it implements and publishes when it wakes.
//
// This build has the controller's creation, the ad timer and the operations the ad facade calls.
// The mediation SDK, consent flow and analytics bridge behind them are not part of it yet:
// Initialize() and the network shows report that once each, as an engine warning, and show
// nothing. House ads go to the cross-promotion manager (IHouseAdController) when one is present.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Ref.h"
#include "game/foundation/IAdController.h"

class Quenta final : public engine::Behaviour, public IAdController {
public:
    bool IsInitialized = false; // the SDK was initialised with a non-empty key
    bool ConsentGiven = false;  // the stored consent decision

    // The live controller, or null before one is created (or while its object is being destroyed).
    static Quenta* Instance();
    // Whether the ad-timer window is over; false while there is no controller.
    static bool CanShowAd();
    bool IsAdTimerOver() const override { return canShowAd; }
    // Starts a new window (when the timer is enabled). An earlier window's task that is still
    // waiting is not stopped: whichever task ends first opens the window.
    void ResetAdTimer() override;

    // --- start-up --------------------------------------------------------------------------------
    bool IsMediationInitialized() const override { return IsInitialized; }
    void Initialize() override;

    // --- network ads -----------------------------------------------------------------------------
    bool ShowInterstitial() override;
    void ShowBanner() override;
    void HideBanner() override;
    bool IsRewardedVideoAvailable() override;
    void ShowRewardedVideo() override;

    // --- cross-promotion -------------------------------------------------------------------------
    // The cross-promotion manager on this controller's object, or null.
    IHouseAdController* HouseAds() const override;
    bool ShowCrosspromoInterstitialVideo() override;
    bool ShowCrosspromoInterstitial() override;
    bool ShowCrosspromoNativeVideoAd() override;
    bool ShowCrosspromoNativeAd() override;
    void HideCrosspromoNativeAd() override;
    void ShowCrosspromoVideo() override;

    // --- consent ---------------------------------------------------------------------------------
    void ShowConsentDialogue() override;

    // --- analytics -------------------------------------------------------------------------------
    // Dropped while the analytics bridge is absent, as in the first seconds of any run.
    void SceneLoadEvent(const std::string& levelName) override;
    void LevelStartEvent(int levelIndex) override;
    void LevelWinEvent(int levelIndex) override;
    void LevelFailedEvent(int levelIndex) override;
    void CrossPromoAdDisplayed(AdTypes adType, const std::string& applicationName) override;
    void CrossPromoAdClicked(AdTypes adType, const std::string& applicationName) override;

protected:
    void Awake() override;

private:
    engine::Coroutine AdTimerTask();
    // One engine warning per operation and controller: the layer behind it is not in this build.
    void NotAvailable(std::string_view operation, std::string_view layer);

    float adTimer = 0.0f;   // length of the ad-timer window, seconds
    bool canShowAd = false; // the window is over
    std::set<std::string, std::less<>> reported;
};
