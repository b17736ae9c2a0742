#include "game/advertising/Quenta.h"

#include <string_view>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/core/WorldStatic.h"
#include "game/advertising/QuSettings.h"
#include "game/foundation/SharedUtils.h"

ENGINE_REGISTER_COMPONENT(Quenta)

namespace {

engine::WorldStatic<engine::Ref<Quenta>> instance{};

void NotAvailable(std::string_view operation, std::string_view layer) {
    engine::Debug::LogError("Quenta." + std::string(operation) + ": the " + std::string(layer) +
                            " is not available in this build");
}

constexpr std::string_view kMediation = "mediation layer";
constexpr std::string_view kCrossPromo = "cross-promotion layer";

} // namespace

Quenta* Quenta::Instance() {
    return instance.Get().Get();
}

bool Quenta::CanShowAd() {
    const Quenta* live = Instance();
    return live != nullptr && live->canShowAd;
}

void Quenta::Awake() {
    if (Instance() != nullptr) {
        Destroy(&gameObject());
        return;
    }
    instance = engine::Ref<Quenta>(this);
    adTimer = QuSettings::Instance().TimerValue;
    if (QuSettings::IsAdTimerEnabled()) {
        canShowAd = false;
        StartCoroutine(AdTimerTask());
    } else {
        canShowAd = true;
    }
    DontDestroyOnLoad(&gameObject());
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

bool Quenta::ShowCrosspromoInterstitialVideo() {
    if (!canShowAd) {
        SharedUtils::ShowMessage_Qu("Cannot show crosspromo interstitial before 30 seconds !");
        return false;
    }
    NotAvailable("ShowCrosspromoInterstitialVideo", kCrossPromo);
    return false;
}

bool Quenta::ShowCrosspromoInterstitial() {
    if (!canShowAd) {
        SharedUtils::ShowMessage_Qu("Cannot show crosspromo interstitial before 30 seconds !");
        return false;
    }
    NotAvailable("ShowCrosspromoInterstitial", kCrossPromo);
    return false;
}

bool Quenta::ShowCrosspromoNativeVideoAd() {
    NotAvailable("ShowCrosspromoNativeVideoAd", kCrossPromo);
    return false;
}

bool Quenta::ShowCrosspromoNativeAd() {
    NotAvailable("ShowCrosspromoNativeAd", kCrossPromo);
    return false;
}

void Quenta::ShowCrosspromoVideo() {
    NotAvailable("ShowCrosspromoVideo", kCrossPromo);
}

void Quenta::SceneLoadEvent(const std::string& /*levelName*/) {}
void Quenta::LevelStartEvent(int /*levelIndex*/) {}
void Quenta::LevelWinEvent(int /*levelIndex*/) {}
void Quenta::LevelFailedEvent(int /*levelIndex*/) {}
