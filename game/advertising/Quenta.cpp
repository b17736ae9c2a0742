#include "game/advertising/Quenta.h"

#include <string_view>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/data/ComponentRegistry.h"
#include "game/advertising/QuSettings.h"
#include "game/foundation/IHouseAdController.h"
#include "game/foundation/SharedUtils.h"

ENGINE_REGISTER_COMPONENT(Quenta)

namespace {

engine::PersistentSingleton<Quenta> singleton;

constexpr std::string_view kMediation = "mediation layer";

} // namespace

Quenta* Quenta::Instance() {
    return singleton.Get();
}

bool Quenta::CanShowAd() {
    const Quenta* live = Instance();
    return live != nullptr && live->canShowAd;
}

void Quenta::Awake() {
    if (!singleton.Claim(*this)) {
        return;
    }
    IAdController::Publish(*this);
    adTimer = QuSettings::Instance().TimerValue;
    if (QuSettings::IsAdTimerEnabled()) {
        canShowAd = false;
        StartCoroutine(AdTimerTask());
    } else {
        canShowAd = true;
    }
}

void Quenta::NotAvailable(std::string_view operation, std::string_view layer) {
    if (!reported.insert(std::string(operation)).second) {
        return;
    }
    engine::Debug::LogWarning("Quenta." + std::string(operation) + ": the " + std::string(layer) +
                              " is not available in this build");
}

engine::Coroutine Quenta::AdTimerTask() {
    // Real time: a paused game (time scale 0.01) must not stretch the window.
    co_await engine::WaitForSecondsRealtime(adTimer);
    canShowAd = true;
}

void Quenta::ResetAdTimer() {
    if (!QuSettings::IsAdTimerEnabled()) {
        return;
    }
    canShowAd = false;
    StartCoroutine(AdTimerTask());
}

void Quenta::Initialize() {
    NotAvailable("Initialize", kMediation);
}

bool Quenta::ShowInterstitial() {
    if (!canShowAd) {
        SharedUtils::ShowMessage_Qu("Cannot show interstitial before 30 seconds !");
        return false;
    }
    NotAvailable("ShowInterstitial", kMediation);
    return false;
}

void Quenta::ShowBanner() {
    NotAvailable("ShowBanner", kMediation);
}

void Quenta::HideBanner() {
    NotAvailable("HideBanner", kMediation);
}

bool Quenta::IsRewardedVideoAvailable() {
    return false;
}

void Quenta::ShowRewardedVideo() {
    NotAvailable("ShowRewardedVideo", kMediation);
}

IHouseAdController* Quenta::HouseAds() const {
    IHouseAdController* manager = IHouseAdController::Instance();
    if (manager == nullptr) {
        return nullptr;
    }
    // Only the manager this controller started (on its own object) is its to drive.
    for (const auto& component : gameObject().Components()) {
        if (dynamic_cast<IHouseAdController*>(component.get()) == manager) {
            return manager;
        }
    }
    return nullptr;
}

bool Quenta::ShowCrosspromoInterstitialVideo() {
    if (!canShowAd) {
        SharedUtils::ShowMessage_Qu("Cannot show crosspromo interstitial before 30 seconds !");
        return false;
    }
    IHouseAdController* house = HouseAds();
    if (house == nullptr || !house->IsInterstitialVideoAdReady()) {
        return false;
    }
    house->ShowInterstitialVideoAd();
    return true;
}

bool Quenta::ShowCrosspromoInterstitial() {
    if (!canShowAd) {
        SharedUtils::ShowMessage_Qu("Cannot show crosspromo interstitial before 30 seconds !");
        return false;
    }
    IHouseAdController* house = HouseAds();
    if (house == nullptr || !house->IsInterstitialAdReady()) {
        return false;
    }
    house->ShowInterstitialAd();
    return true;
}

bool Quenta::ShowCrosspromoNativeVideoAd() {
    IHouseAdController* house = HouseAds();
    if (house == nullptr || !house->IsNativeVideoAdReady()) {
        return false;
    }
    house->ShowNativeVideoAd();
    return true;
}

bool Quenta::ShowCrosspromoNativeAd() {
    IHouseAdController* house = HouseAds();
    if (house == nullptr || !house->IsNativeAdReady()) {
        return false;
    }
    house->ShowNativeAd();
    return true;
}

void Quenta::HideCrosspromoNativeAd() {
    if (IHouseAdController* house = HouseAds()) {
        house->DestroyAd(AdTypes::NATIVE);
    }
}

void Quenta::ShowCrosspromoVideo() {
    if (IHouseAdController* house = HouseAds()) {
        house->ShowVideoAd();
    }
}

void Quenta::ShowConsentDialogue() {
    NotAvailable("ShowConsentDialogue", "consent flow");
}

void Quenta::SceneLoadEvent(const std::string& /*levelName*/) {}
void Quenta::LevelStartEvent(int /*levelIndex*/) {}
void Quenta::LevelWinEvent(int /*levelIndex*/) {}
void Quenta::LevelFailedEvent(int /*levelIndex*/) {}
void Quenta::CrossPromoAdDisplayed(AdTypes /*adType*/, const std::string& /*applicationName*/) {}
void Quenta::CrossPromoAdClicked(AdTypes /*adType*/, const std::string& /*applicationName*/) {}
