#include "game/sceneflow/Lumo_LoadingScreen.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/SceneManager.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/IAdFacade.h"
#include "game/foundation/ISoundController.h"
#include "game/sceneflow/FadeSystem.h"

ENGINE_REGISTER_COMPONENT(Lumo_LoadingScreen)

namespace {

float Lerp(float from, float to, float t) {
    return from + (to - from) * std::clamp(t, 0.0f, 1.0f);
}

} // namespace

void Lumo_LoadingScreen::Start() {
    if (!LoadingBarFill) {
        // The bar's fill decides when activation starts; without it the screen would never leave.
        engine::Debug::LogWarning("Lumo_LoadingScreen on '" + gameObject().name +
                                  "': LoadingBarFill is not set; the loaded scene will not be activated");
    }
    InitializeController();
    StartCoroutine(StartLevelLoad());
    // The ad facade lives above the scene flow; it is reached through its foundation interface.
    if (IAdFacade* ads = IAdFacade::Instance()) {
        ads->ShowAds(PlacementNames::LoadingScreen);
        ads->ShowCrosspromoNativeAd();
    }
}

void Lumo_LoadingScreen::InitializeController() {
    if (engine::GameObject* bar = LoadingBar.Get()) {
        bar->SetActive(false);
    }
    if (engine::GameObject* icon = LoadingIcon.Get()) {
        icon->SetActive(false);
    }
    if (engine::Image* fill = LoadingBarFill.Get()) {
        fill->SetFillAmount(0.0f);
    }
    engine::GameObject* shown = LoadingType == LoadingTypes::Icon ? LoadingIcon.Get() : LoadingBar.Get();
    if (shown != nullptr) {
        shown->SetActive(true);
    }
}

engine::Coroutine Lumo_LoadingScreen::StartLevelLoad() {
    co_await engine::WaitForSeconds(DelayTime);
    Async =
        engine::SceneManager::LoadSceneAsync(engine::EnumToString(GameManager::Instance().NextSceneToLoad));
    Async->allowSceneActivation = false;
    // Held back, the operation stops at 0.9 and this routine waits until ActivateLevel lets it go.
    co_await Async;
}

void Lumo_LoadingScreen::Update() {
    engine::Image* fill = LoadingBarFill.Get();
    if (!Async || Async->isDone() || fill == nullptr) {
        return;
    }
    // The hidden bar of the icon type is driven all the same: it decides when activation starts.
    const float f = fill->fillAmount();
    const float p = Async->progress();
    const float dt = engine::Time::deltaTime();
    if (f < 0.8f) {
        fill->SetFillAmount(Lerp(f, p, dt));
        return;
    }
    if (f < 1.0f) {
        fill->SetFillAmount(Lerp(f, 1.0f, 5.0f * dt));
    }
    if (fill->fillAmount() >= 0.98f && p >= 0.9f && !LevelLoadComplete) {
        LevelLoadComplete = true;
        StartCoroutine(ActivateLevel());
    }
}

engine::Coroutine Lumo_LoadingScreen::ActivateLevel() {
    if (GameManager::Instance().NextSceneToLoad == Scenes::GamePlay &&
        GameManager::IsSFXControllerAvailable()) {
        ISoundController::Instance()->CrossFadeMusicLoop(SoundType::GamePlayMusic);
    }
    if (IAdFacade* ads = IAdFacade::Instance()) {
        ads->HideCrosspromoNativeAd();
        ads->HideBanner();
    }
    if (FadeSystem* fade = FadeSystem::Instance()) {
        // Covered until the loaded scene is active: the bar must not show again in between.
        fade->HoldCoveredUntilSceneChange();
        fade->LoadScene(std::nullopt);
    }
    co_await engine::WaitForSeconds(1.0);
    if (Async) {
        Async->allowSceneActivation = true;
    }
    co_await engine::NextFrame();
}
