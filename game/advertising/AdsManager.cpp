/*
 * Turns a placement name into calls on the mediation controller. ShowAds checks the settings and
 * picks one of three roads, which can hand over to one another: the conditional road leads to the
 * house or the network road, and the house road ends in the network road when no house ad could be
 * shown. Each road checks readiness for itself, because it can also be called directly. The
 * controller is fetched anew through IAdController::Instance() each time, and is used only after
 * IsReady() has passed. A file-local adapter registers the same functions behind IAdFacade for the
 * layers below.
 */
#include "game/advertising/AdsManager.h"

#include <optional>
#include <string_view>

#include "engine/data/Reflect.h"
#include "game/foundation/AdPlacements.h"
#include "game/foundation/IAdController.h"
#include "game/foundation/IAdFacade.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/foundation/SharedUtils.h"

namespace {

std::string NameOf(PlacementNames placementName) {
    return std::string(engine::EnumToString(placementName));
}

// The facade as the layers below advertising reach it (IAdFacade): every program that links this
// layer routes their requests here.
class LinkedFacade final : public IAdFacade {
public:
    bool ShowAds(PlacementNames placementName) override { return AdsManager::ShowAds(placementName); }
    void ShowBanner(PlacementNames placementName) override { AdsManager::ShowBanner(placementName); }
    void HideBanner() override { AdsManager::HideBanner(); }
    void ShowCrosspromoNativeAd() override { AdsManager::ShowCrosspromoNativeAd(); }
    void HideCrosspromoNativeAd() override { AdsManager::HideCrosspromoNativeAd(); }
};

// Must stay above the registration: objects in one file are initialised in order of definition,
// and the registration takes a reference to this one. The flag exists only so that its initialiser
// makes the call during static initialisation.
LinkedFacade linkedFacade;
[[maybe_unused]] const bool registered = IAdFacade::RegisterLinked(linkedFacade);

} // namespace

bool AdsManager::IsQuAvailable() {
    if (IAdController::Instance() != nullptr) {
        return true;
    }
    SharedUtils::ShowWarning_Lumo("Quenta Instance Not Available !");
    return false;
}

// Requires an existing controller, since the pointer is used without a null check; IsReady() gives
// that by asking IsQuAvailable() first. The call that triggers Initialize() still returns false,
// so its request is dropped and a later one finds the controller ready.
bool AdsManager::IsQuInitialized() {
    IAdController* controller = IAdController::Instance();
    if (controller->IsMediationInitialized()) {
        return true;
    }
    SharedUtils::ShowWarning_Lumo("Quenta Instance Not Initialized !");
    // Every refusal retries, so a controller whose start-up was missed still comes up.
    controller->Initialize();
    return false;
}

bool AdsManager::IsReady() {
    // The short circuit is what keeps IsQuInitialized() from running without a controller.
    return IsQuAvailable() && IsQuInitialized();
}

bool AdsManager::ShowAds(PlacementNames placementName) {
    const std::optional<AdPlacements> placement = LumoSettings::GetPlacementByName(placementName);
    if (!placement) {
        SharedUtils::ShowWarning_Lumo("Placement not defined for " + NameOf(placementName) +
                                      " in LumoSettings !");
        return false;
    }
    // From here on the placement is known to exist, so switched-off ads return true as well. The
    // project-wide switch is asked before the placement's own, and so decides which message is
    // logged.
    if (!LumoSettings::IsAdvertisementsEnabled()) {
        SharedUtils::ShowWarning_Lumo("Ads are turned off for this Project !");
        return true;
    }
    if (!placement->Use) {
        SharedUtils::ShowMessage_Lumo("Ads are turned off for this Placement !");
        return true;
    }
    // The roads return nothing, so a refusal inside them does not reach the caller of ShowAds.
    switch (placement->PlacementType) {
    case PlacementTypes::Network:
        ShowAdvertisement(placement->PlacementName);
        break;
    case PlacementTypes::CrossPromo:
        ShowHouseAdvertisement(placement->PlacementName);
        break;
    case PlacementTypes::Both:
        ShowHouseAdvertisementConditional(placement->PlacementName);
        break;
    }
    return true;
}

// Checks readiness again even when a house road has already done so; that keeps it usable as a
// direct call and as a fallback.
void AdsManager::ShowAdvertisement(PlacementNames placementName) {
    if (!IsReady()) {
        return;
    }
    SharedUtils::ShowMessage_Lumo("Show Advertisement Called ----------> Placement Name : " +
                                  NameOf(placementName));
    // The controller refuses inside the ad-timer window and requests an ad when none is loaded.
    IAdController::Instance()->ShowInterstitial();
}

void AdsManager::ShowHouseAdvertisement(PlacementNames placementName) {
    // No network fallback when house ads are off: the placement asked for house ads only.
    if (!LumoSettings::IsCrossPromoEnabled() || !IsReady()) {
        return;
    }
    IAdController* controller = IAdController::Instance();
    // The house video goes first, then the still interstitial, then the network ad. The banner is
    // hidden only after the controller reports a house ad as shown, so the network fallback leaves
    // it alone.
    if (controller->ShowCrosspromoInterstitialVideo()) {
        HideBanner();
        SharedUtils::ShowMessage_Lumo(
            "Show CrossPromo Interstitial Video Called ----------> Placement Name : " +
            NameOf(placementName));
        return;
    }
    if (controller->ShowCrosspromoInterstitial()) {
        HideBanner();
        SharedUtils::ShowMessage_Lumo("Show CrossPromo Interstitial Called ----------> Placement Name : " +
                                      NameOf(placementName));
        return;
    }
    ShowAdvertisement(placementName);
}

// Without house ads, or without a loaded save, this becomes a plain network request and the
// counter does not move. An unready controller does not move it either.
void AdsManager::ShowHouseAdvertisementConditional(PlacementNames placementName) {
    if (!LumoSettings::IsCrossPromoEnabled()) {
        ShowAdvertisement(placementName);
        return;
    }
    if (!IsReady()) {
        return;
    }
    SaveData* save = SaveData::Instance.Get().get();
    if (save == nullptr) {
        // Only a screen that skipped GameManager::InitializeGame gets here.
        ShowAdvertisement(placementName);
        return;
    }
    // Read once, so that the choice and the new value rest on the same number.
    const int32_t counter = save->TesselAdsConditionalCounter;
    // Truncated division: 0, 5 and also -5 pick the house ad.
    if (counter % 5 == 0) {
        ShowHouseAdvertisement(placementName);
    } else {
        ShowAdvertisement(placementName);
    }
    // The counter goes from 6 back to 1, not to 0. Starting at 4: network ad, store 5; house ad,
    // store 6; network ad, store 1; then 1 to 4 are network ads again. In the long run one call in
    // six takes the house road. The step is taken whether or not an ad appeared, and is saved at
    // once so that the rotation continues after a restart.
    save->TesselAdsConditionalCounter = counter >= 6 ? 1 : counter + 1;
    Lumo_SaveSystem::SaveProgress();
}

void AdsManager::ShowBanner(PlacementNames placementName) {
    if (!IsReady()) {
        return;
    }
    SharedUtils::ShowMessage_Lumo("Show Banner Called ----------> Placement Name : " + NameOf(placementName));
    IAdController::Instance()->ShowBanner();
}

void AdsManager::HideBanner() {
    if (!IsReady()) {
        return;
    }
    SharedUtils::ShowMessage_Lumo("Hide Banner Called ---------->");
    IAdController::Instance()->HideBanner();
}

void AdsManager::ShowCrosspromoVideo() {
    if (!IsReady() || !LumoSettings::IsCrossPromoEnabled()) {
        return;
    }
    SharedUtils::ShowMessage_Lumo("Show Crosspromo Video Called ---------->");
    IAdController::Instance()->ShowCrosspromoVideo();
}

void AdsManager::ShowCrosspromoNativeAd() {
    // Cross-promotion first, so a project without it never sees the readiness warnings.
    if (!LumoSettings::IsCrossPromoEnabled() || !IsReady()) {
        return;
    }
    SharedUtils::ShowMessage_Lumo("Show Crosspromo NativeAd Called ---------->");
    IAdController* controller = IAdController::Instance();
    // The video form is preferred; the plain native ad is asked for only when the controller
    // refuses it.
    if (!controller->ShowCrosspromoNativeVideoAd()) {
        controller->ShowCrosspromoNativeAd();
    }
}

void AdsManager::HideCrosspromoNativeAd() {}

// This and the level events below are dropped when the controller is not ready, not queued. The
// check is the same IsReady() as for ads, so an event can also be what triggers the controller's
// initialisation.
void AdsManager::SceneLoadEvent(const std::string& currentScene) {
    if (IsReady()) {
        IAdController::Instance()->SceneLoadEvent(currentScene);
    }
}

void AdsManager::LevelStartEvent(int levelIndex) {
    if (IsReady()) {
        IAdController::Instance()->LevelStartEvent(levelIndex);
    }
}

void AdsManager::LevelCompletedEvent(int levelIndex) {
    if (IsReady()) {
        IAdController::Instance()->LevelWinEvent(levelIndex);
    }
}

void AdsManager::LevelFailedEvent(int levelIndex) {
    if (IsReady()) {
        IAdController::Instance()->LevelFailedEvent(levelIndex);
    }
}
