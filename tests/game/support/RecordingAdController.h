// RecordingAdController: a stand-in mediation controller for tests of anything that asks for ads
// (the facade, screens). It publishes itself as IAdController when it wakes, records every call by
// operation name, in order, and answers the show operations with the flags the test sets.
//
//     auto* ads = engine::GameObject::Create("Ads")->AddComponent<gametest::RecordingAdController>();
//     ads->initialised = true;
//     AdsManager::ShowAds(PlacementNames::LevelComplete);
//     EXPECT_EQ(ads->calls, (std::vector<std::string>{"ShowInterstitial"}));
#pragma once

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "game/foundation/IAdController.h"

namespace gametest {

// The const queries (IsMediationInitialized, IsAdTimerOver and HouseAds) leave no entry in calls,
// so a test can compare the whole list however often the code under test polls them. Operations
// that carry a name or a level index append it to the operation name after a space.
class RecordingAdController final : public engine::Behaviour, public IAdController {
public:
    // Nothing in this class clears the list, so a test with several phases must clear it itself or
    // expect the earlier entries too.
    std::vector<std::string> calls;
    bool initialised = false;
    // Starts true, so by default the timer holds nothing back. ResetAdTimer is recorded but leaves
    // this flag alone; a test that needs the timer running sets it to false.
    bool adTimerOver = true;
    bool houseVideoReady = false;  // ShowCrosspromoInterstitialVideo answers this
    bool houseStillReady = false;  // ShowCrosspromoInterstitial
    bool nativeVideoReady = false; // ShowCrosspromoNativeVideoAd
    bool nativeReady = false;      // ShowCrosspromoNativeAd
    // The answer of ShowInterstitial. It starts false, so a caller sees no interstitial shown
    // unless the test says otherwise.
    bool interstitialShown = false;

    bool IsMediationInitialized() const override { return initialised; }
    void Initialize() override { calls.push_back("Initialize"); }
    bool IsAdTimerOver() const override { return adTimerOver; }
    void ResetAdTimer() override { calls.push_back("ResetAdTimer"); }

    // The attempt is recorded even when the answer is false, so a caller that falls back from one
    // kind of ad to the next leaves its whole chain of attempts in calls.
    bool ShowInterstitial() override { return Record("ShowInterstitial", interstitialShown); }
    void ShowBanner() override { calls.push_back("ShowBanner"); }
    void HideBanner() override { calls.push_back("HideBanner"); }
    // Unlike the other queries this one is recorded, and its answer is fixed: no flag makes a
    // rewarded video available.
    bool IsRewardedVideoAvailable() override { return Record("IsRewardedVideoAvailable", false); }
    void ShowRewardedVideo() override { calls.push_back("ShowRewardedVideo"); }

    IHouseAdController* HouseAds() const override { return nullptr; }
    bool ShowCrosspromoInterstitialVideo() override {
        return Record("ShowCrosspromoInterstitialVideo", houseVideoReady);
    }
    bool ShowCrosspromoInterstitial() override {
        return Record("ShowCrosspromoInterstitial", houseStillReady);
    }
    bool ShowCrosspromoNativeVideoAd() override {
        return Record("ShowCrosspromoNativeVideoAd", nativeVideoReady);
    }
    bool ShowCrosspromoNativeAd() override { return Record("ShowCrosspromoNativeAd", nativeReady); }
    void HideCrosspromoNativeAd() override { calls.push_back("HideCrosspromoNativeAd"); }
    void ShowCrosspromoVideo() override { calls.push_back("ShowCrosspromoVideo"); }

    void ShowConsentDialogue() override { calls.push_back("ShowConsentDialogue"); }

    void SceneLoadEvent(const std::string& levelName) override {
        calls.push_back("SceneLoadEvent " + levelName);
    }
    void LevelStartEvent(int levelIndex) override { Level("LevelStartEvent", levelIndex); }
    void LevelWinEvent(int levelIndex) override { Level("LevelWinEvent", levelIndex); }
    void LevelFailedEvent(int levelIndex) override { Level("LevelFailedEvent", levelIndex); }
    // The ad type is left out of the entry, so tests can check which application was named but not
    // which kind of ad.
    void CrossPromoAdDisplayed(AdTypes, const std::string& applicationName) override {
        calls.push_back("CrossPromoAdDisplayed " + applicationName);
    }
    void CrossPromoAdClicked(AdTypes, const std::string& applicationName) override {
        calls.push_back("CrossPromoAdClicked " + applicationName);
    }

protected:
    // The code under test can find this controller through IAdController only after Awake has run,
    // so the component has to be added before the first ad request.
    void Awake() override { IAdController::Publish(*this); }

private:
    // Logs first, then hands back the flag as it stood at the call, so changing a flag later
    // affects later calls and not the recorded ones.
    bool Record(const char* operation, bool answer) {
        calls.push_back(operation);
        return answer;
    }
    // Level("LevelWinEvent", 3) adds the entry "LevelWinEvent 3".
    void Level(const char* operation, int levelIndex) {
        calls.push_back(std::string(operation) + " " + std::to_string(levelIndex));
    }
};

} // namespace gametest
