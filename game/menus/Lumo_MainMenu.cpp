/*
 * Awake subscribes InitializeController and then starts the game's initialization; the controller
 * step removes its own subscription and hides the buttons that the settings rule out. The button
 * handlers then work from the same settings, with IsUsableAddress deciding both which links are
 * shown and which may open. Both mode buttons meet in StartMode, which records the choice in
 * GameManager before the fade starts. StartLoadNextScene is the latch that lets one mode press
 * through.
 */
#include "game/menus/Lumo_MainMenu.h"

#include <memory>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/data/ComponentRegistry.h"
#include "game/advertising/AdsManager.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/IAdController.h"
#include "game/foundation/ISoundController.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "game/menus/Lumo_StoreManager.h"
#include "game/menus/MenuCalls.h"
#include "platform/native/NativeAlerts.h"
#include "platform/native/NativeApplication.h"
#include "platform/native/NativeShare.h"
#include "platform/native/StoreReview.h"

ENGINE_REGISTER_COMPONENT(Lumo_MainMenu)

namespace {

// The match is case-sensitive and may fall anywhere in the text: "Not Fetched" is caught, and so
// is an address with "Notes" in it, but not one with "notes".
bool ContainsNot(const std::string& address) {
    return address.find("Not") != std::string::npos;
}

} // namespace

void Lumo_MainMenu::Awake() {
    // Subscribing has to come before InitializeGame, or an event raised during that call would be
    // missed and the buttons would stay as the scene has them.
    GameManager::Instance().OnGameInitialized.Add(this, &Lumo_MainMenu::InitializeController);
    GameManager::Instance().InitializeGame();
    InitializeAds();
}

void Lumo_MainMenu::Start() {
    // The availability test stands in front because Instance() is dereferenced unchecked inside
    // the block.
    if (GameManager::IsSFXControllerAvailable()) {
        ISoundController::Instance()->ResumMusicLoop();
        ISoundController::Instance()->PlayMusicLoop(SoundType::MenusMusic);
    }
    AdsManager::SceneLoadEvent(std::string(engine::EnumToString(CurrentScene)));
}

// The order of the tests matters: the optional is read only once it is known to hold a value.
bool Lumo_MainMenu::IsUsableAddress(const std::optional<std::string>& address) {
    return address && !address->empty() && !ContainsNot(*address);
}

// A reference that resolves to nothing is skipped, so a scene may leave out a button or a panel
// without breaking the calls that show or hide it.
void Lumo_MainMenu::SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* go = object.Get()) {
        go->SetActive(shown);
    }
}

void Lumo_MainMenu::InitializeController() {
    // Unsubscribing first makes this a one-time step for this menu; a later raise of the event
    // does not reach it again.
    GameManager::Instance().OnGameInitialized.Remove(this, &Lumo_MainMenu::InitializeController);
    SetShown(SettingsScreen, false);
    SetShown(MainMenuUI.GameStore, LumoSettings::IsGameStoreEnabled());
    // Only hide: a button the scene hides stays hidden.
    if (!IsUsableAddress(LumoSettings::GetFacebookURL())) {
        SetShown(MainMenuUI.Facebook, false);
    }
    if (!IsUsableAddress(LumoSettings::GetYoutubeURL())) {
        SetShown(MainMenuUI.Youtube, false);
    }
    if (!IsUsableAddress(LumoSettings::GetInstagramURL())) {
        SetShown(MainMenuUI.Instagram, false);
    }
    const Platforms platform = LumoSettings::GetPlatform();
    // On UDP these three go whatever their addresses say, and this overrides the store setting
    // applied above. The address tests in the other branch are therefore needed only for the
    // remaining platforms.
    if (platform == Platforms::UDP) {
        SetShown(MainMenuUI.GameStore, false);
        SetShown(MainMenuUI.RateUs, false);
        SetShown(MainMenuUI.MoreGames, false);
    } else {
        // A rating that would open a dead address, or more games without a page, is no button.
        if (platform == Platforms::Amazon && !IsUsableAddress(LumoSettings::GetRateUsURL())) {
            SetShown(MainMenuUI.RateUs, false);
        }
        if (!IsUsableAddress(LumoSettings::GetMoreGamesURL())) {
            SetShown(MainMenuUI.MoreGames, false);
        }
    }
    if (LumoSettings::GetProjectStage() == Stage::PRODUCTION) {
        SetShown(MainMenuUI.Reset, false);
    }
}

void Lumo_MainMenu::InitializeAds() {
    GameManager& session = GameManager::Instance();
    // The flag lives in GameManager rather than in this menu, so a new menu object still sees that
    // an earlier one cleared it. The first arrival finds true, clears it and shows no ad; the next
    // one finds false and asks for the MainMenu placement. The cross-promotion and the banner call
    // below run in both cases.
    if (session.FirstLaunch) {
        session.FirstLaunch = false; // the first arrival of the run is ad-free
    } else {
        AdsManager::ShowAds(PlacementNames::MainMenu);
    }
    AdsManager::ShowCrosspromoVideo();
    AdsManager::HideBanner();
}

void Lumo_MainMenu::ButtonPressed() {
    menus::ButtonPressed();
}

void Lumo_MainMenu::PlayLevelsMode() {
    StartMode(GameMode::LevelMode);
}

void Lumo_MainMenu::PlaySurvivalMode() {
    StartMode(GameMode::SurvivalMode);
}

void Lumo_MainMenu::StartMode(GameMode mode) {
    // The latch is shared by both modes, so a press on survival after a press on levels returns
    // here before it can change the mode or start a second fade.
    if (StartLoadNextScene) {
        return;
    }
    ButtonPressed();
    StartLoadNextScene = true;
    GameManager::Instance().SessionStartScene = CurrentScene;
    // The mode must be stored before LoadNextScene, which reads it back from GameManager to pick
    // the scene: SurvivalMode leads to SurvivalModeScene, any other mode to NextScene.
    GameManager::Instance().CurrentGameMode = mode;
    LoadNextScene();
}

void Lumo_MainMenu::LoadNextScene() {
    const Scenes target =
        GameManager::Instance().CurrentGameMode == GameMode::SurvivalMode ? SurvivalModeScene : NextScene;
    menus::LoadSceneThroughFade(target, EnableLoadingScreen);
}

std::string Lumo_MainMenu::ShareMessage() {
    return engine::Application::productName() + "\n Get this game now , It is awesome !";
}

void Lumo_MainMenu::ShareGame() {
    platform::NativeShare share;
    share.AddText(ShareMessage());
    // The link is optional: without a rating address the share goes out with its text alone.
    if (std::optional<std::string> link = LumoSettings::GetRateUsURL()) {
        share.AddURL(*link);
    }
    // Only a completed share is thanked; any other result passes silently. The callback captures
    // nothing, so it does not depend on this menu still existing when the result arrives.
    share.SetCallback([](platform::ShareResult result, const std::string& /*target*/) {
        if (result == platform::ShareResult::Done) {
            platform::NativeAlerts::Show("Share Successfull", "Thank you for sharing our game.",
                                         {platform::AlertButton::CancelButton("Ok")});
        }
    });
    share.Show();
}

void Lumo_MainMenu::OpenSettingsScreen() {
    ButtonPressed();
    SetShown(SettingsScreen, true);
}

void Lumo_MainMenu::CloseSettingsScreen() {
    ButtonPressed();
    SetShown(SettingsScreen, false);
}

void Lumo_MainMenu::OpenExitScreen() {
    ButtonPressed();
    SetShown(ExitScreen, true);
}

void Lumo_MainMenu::CloseExitScreen() {
    ButtonPressed();
    SetShown(ExitScreen, false);
}

void Lumo_MainMenu::ExitGame() {
    platform::NativeApplication::Quit();
}

void Lumo_MainMenu::PrivacyDialogue() {
    // The controller may be absent, in which case the press only leaves a warning in the log.
    if (IAdController* ads = IAdController::Instance()) {
        ads->ShowConsentDialogue();
    } else {
        engine::Debug::LogWarning("Lumo_MainMenu.PrivacyDialogue: there is no mediation controller");
    }
}

// Uses the same test that hides the buttons, so a button and its press agree on what counts as an
// address. The text in `what` serves only the warning.
void Lumo_MainMenu::OpenAddress(const char* what, const std::optional<std::string>& address) {
    if (!IsUsableAddress(address)) {
        engine::Debug::LogWarning(std::string("Lumo_MainMenu: there is no ") + what +
                                  " address; nothing opened");
        return;
    }
    platform::NativeApplication::OpenURL(*address);
}

void Lumo_MainMenu::OpenMoreGames() {
    ButtonPressed();
    OpenAddress("more-games", LumoSettings::GetMoreGamesURL());
}

void Lumo_MainMenu::RateGame() {
    // Google and Apple ask for the platform's own review prompt and need no address, which is why
    // InitializeController checks the rating address for Amazon alone. UDP does nothing here, in
    // line with its hidden rating button.
    switch (LumoSettings::GetPlatform()) {
    case Platforms::Google:
    case Platforms::Apple:
        platform::StoreReview::RequestReview();
        break;
    case Platforms::Amazon:
        OpenAddress("rate-us", LumoSettings::GetRateUsURL());
        break;
    case Platforms::UDP:
        break;
    }
}

void Lumo_MainMenu::Facebook() {
    OpenAddress("Facebook", LumoSettings::GetFacebookURL());
}

void Lumo_MainMenu::Instagram() {
    OpenAddress("Instagram", LumoSettings::GetInstagramURL());
}

void Lumo_MainMenu::Youtube() {
    OpenAddress("Youtube", LumoSettings::GetYoutubeURL());
}

// The old record is dropped both from memory and from disk before the new one is made. The
// deletion has to precede the load at the end, since a file still present there would be read in
// place of the fresh record.
void Lumo_MainMenu::ResetGame() {
    SaveData::Instance = nullptr;
    Lumo_SaveSystem::DeleteProgress();
    SaveData::Instance = std::make_unique<SaveData>();
    // No file now: the load writes the fresh record and logs its creation.
    Lumo_SaveSystem::LoadProgress();
}

void Lumo_MainMenu::ShowInfoButtons(engine::Object* target) {
    // The cast gives null both for a null target and for an object of another type, so one test
    // covers the two.
    auto* object = dynamic_cast<engine::GameObject*>(target);
    if (object == nullptr) {
        engine::Debug::LogWarning("Lumo_MainMenu.ShowInfoButtons: the target is not an object");
        return;
    }
    // The toggle goes by what is visible, parents included. An object switched on under a hidden
    // parent counts as hidden, so it is set active again rather than switched off.
    object->SetActive(!object->activeInHierarchy());
}

void Lumo_MainMenu::OpenStore() {
    Lumo_StoreManager::Open(false);
}
