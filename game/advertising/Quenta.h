// Quenta: the process-wide controller of network advertising. It lives on one object that
// survives scene loads (GameManager creates "Quenta" when none exists) and enforces the ad timer:
// a window of real time after start-up, and after each closed interstitial, in which no
// interstitial, network or house, may be shown.
//
// This build has the controller's creation, the ad timer and the operations the ad facade calls.
// The mediation SDK, consent flow, cross-promotion manager and analytics bridge behind them are
// not part of it: Initialize() and the show operations report that with an engine error (after
// the ad-timer gate, which is real) and show nothing.
#pragma once

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Ref.h"

class Quenta final : public engine::Behaviour {
public:
    bool IsInitialized = false; // the SDK was initialised with a non-empty key
    bool ConsentGiven = false;  // the stored consent decision

    // The live controller, or null before one is created.
    static Quenta* Instance();
    // Whether the ad-timer window is over; false while there is no controller.
    static bool CanShowAd();
    // Starts a new window (when the timer is enabled). An earlier window's task that is still
    // waiting is not stopped: whichever task ends first opens the window.
    void ResetAdTimer();

    // --- start-up --------------------------------------------------------------------------------
    void Initialize();

    // --- network ads -----------------------------------------------------------------------------
    bool ShowInterstitial();
    void ShowBanner();
    void HideBanner();

    // --- cross-promotion -------------------------------------------------------------------------
    bool ShowCrosspromoInterstitialVideo();
    bool ShowCrosspromoInterstitial();
    bool ShowCrosspromoNativeVideoAd();
    bool ShowCrosspromoNativeAd();
    void ShowCrosspromoVideo();

    // --- analytics -------------------------------------------------------------------------------
    // Dropped while the analytics bridge is absent, as in the first seconds of any run.
    void SceneLoadEvent(const std::string& levelName);
    void LevelStartEvent(int levelIndex);
    void LevelWinEvent(int levelIndex);
    void LevelFailedEvent(int levelIndex);

protected:
    void Awake() override;

private:
    engine::Coroutine AdTimerTask();

    float adTimer = 0.0f;   // length of the ad-timer window, seconds
    bool canShowAd = false; // the window is over
};
