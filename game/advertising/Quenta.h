// Quenta: the process-wide controller of network advertising. It lives on one object that
// survives scene loads (GameManager creates "Quenta" when none exists), owns the mediation SDK
// (platform::MediationAgent: banners, interstitials, rewarded videos), starts the consent flow
// (Qu_PrivacyConsent), the cross-promotion manager (IHouseAdController, when this build has one) and
// the analytics bridge (Qu_GameAnalytics) on its own object, and enforces the ad timer: a window of
// real time after start-up, and after each closed interstitial, in which no interstitial, network
// or house, may be shown. The rest of the game reaches it through IAdController.
//
// Start-up: Initialize() -> consent (region, dialogue when needed) -> StartMediation() -> the SDK
// keys from the back end -> InitializeMediation() (SDK with consent and metadata when there is a
// key) -> cross-promotion -> 3 s later a banner and an interstitial request (with a key only) and
// analytics. Mediation starts once per run, however often consent hides its dialogue.
//
// Sections: state; start-up; ad timer; network ads; cross-promotion; consent; analytics.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "game/foundation/IAdController.h"

class Qu_PrivacyConsent;
class Qu_GameAnalytics;

class Quenta final : public engine::Behaviour, public IAdController {
public:
    // --- state ---------------------------------------------------------------------------------------
    bool IsInitialized = false; // the SDK was initialised with a non-empty key
    bool ConsentGiven = false;  // the stored consent decision, read by SetGDPRConsent()

    // The live controller, or null before one is created (or while its object is being destroyed).
    static Quenta* Instance();
    using Signal = engine::Event<void()>;
    static Signal& OnMediationInitialized();
    static Signal& OnBannerAdLoaded();
    static Signal& OnRewardedVideoCompleted();

    // --- start-up ------------------------------------------------------------------------------------
    bool IsMediationInitialized() const override { return IsInitialized; }
    // Adds the consent component (once) and starts it.
    void Initialize() override;
    // Called by consent when it hides its dialogue; starts the key fetch once per run.
    void StartMediation();
    void SetGDPRConsent();
    // The app key in use, empty without one.
    const std::string& MediationKey() const { return MED_KEY; }

    // --- ad timer ------------------------------------------------------------------------------------
    // Whether the ad-timer window is over; false while there is no controller.
    static bool CanShowAd();
    bool IsAdTimerOver() const override { return canShowAd; }
    // Starts a new window (when the timer is enabled) that lasts its full length: a task of an
    // earlier window cannot end it.
    void ResetAdTimer() override;

    // --- network ads ---------------------------------------------------------------------------------
    void RequestBanner();
    bool IsBannerAvailable();
    void ShowBanner() override;
    void HideBanner() override;
    void RequestInterstitial();
    bool IsInterstitialAvailable();
    bool ShowInterstitial() override;
    bool IsRewardedVideoAvailable() override;
    void ShowRewardedVideo() override;

    // --- cross-promotion -----------------------------------------------------------------------------
    // The cross-promotion manager on this controller's object, or null.
    IHouseAdController* HouseAds() const override;
    bool IsCrossPromoInitialized() const;
    bool ShowCrosspromoInterstitialVideo() override;
    bool ShowCrosspromoInterstitial() override;
    bool ShowCrosspromoNativeVideoAd() override;
    bool ShowCrosspromoNativeAd() override;
    void HideCrosspromoNativeAd() override;
    void ShowCrosspromoVideo() override;

    // --- consent -------------------------------------------------------------------------------------
    void ShowConsentDialogue() override;
    void HideConsentDialogue();
    Qu_PrivacyConsent* Privacy() const;

    // --- analytics (dropped while the bridge is absent, as in the first seconds of any run) ----------
    void SceneLoadEvent(const std::string& levelName) override;
    void SceneLoadEvent(const std::string& levelName, int levelIndex);
    void LevelStartEvent(int levelIndex) override;
    void LevelWinEvent(int levelIndex) override;
    void LevelFailedEvent(int levelIndex) override;
    void CrossPromoAdDisplayed(AdTypes adType, const std::string& applicationName) override;
    void CrossPromoAdClicked(AdTypes adType, const std::string& applicationName) override;
    Qu_GameAnalytics* Analytics() const;

    template <class V> void Reflect(V& v) { v.Method("ShowConsentDialogue", &Quenta::ShowConsentDialogue); }

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    engine::Coroutine AdTimerTask(std::uint64_t window);
    engine::Coroutine FetchMediationData();
    void ApplyMediationData(const std::string& body);
    void InitializeMediation();
    void SetMediationKey();
    void StartCrosspromo();
    engine::Coroutine LoadConsentView();
    void Subscribe();
    void Unsubscribe();

    // SDK events.
    void OnBannerLoaded();
    void OnBannerLoadFailed(const std::string& error);
    void OnInterstitialReady();
    void OnInterstitialClosed();
    void OnRewardedAvailabilityChanged(bool available);
    void OnRewarded(const std::string& placement);

    bool isBannerLoaded = false;
    bool isBannerRequested = false;
    bool isInterstitialLoaded = false;
    bool isRewardedVideoAvailable = false;
    std::string MED_KEY;
    float adTimer = 0.0f;            // length of the ad-timer window, seconds
    bool canShowAd = false;          // the window is over
    std::uint64_t adTimerWindow = 0; // the window in force; only its own task may open it
    bool mediationStarted = false;
    bool subscribed = false;
    engine::Ref<Qu_PrivacyConsent> _Privacy;
    engine::Ref<Qu_GameAnalytics> _GameAnalytics;
};
