// Lumo_MainMenu: the hub reached from the splash screen. It starts level mode or survival mode
// (the first mode button wins), opens the settings and exit panels, the coin store and the privacy
// consent dialogue, links out to more games, the store rating and the social pages, shares the
// game, and in testing builds resets the saved progress. It hides the buttons the project settings
// rule out: the store unless enabled, social pages without an address, store, rating and more
// games on UDP, reset in production.
//
// An address that is missing, empty or contains "Not" (the settings' "Not Fetched") hides its
// button, and a press that still reaches one opens nothing.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"
#include "game/menus/MainMenu_UI.h"

class Lumo_MainMenu final : public engine::Behaviour {
public:
    // --- configured ------------------------------------------------------------------------------
    Scenes NextScene = Scenes::MainMenu; // level mode; the scene sets LevelSelection
    bool EnableLoadingScreen = false;
    Scenes SurvivalModeScene = Scenes::GamePlay;
    engine::Ref<engine::GameObject> SettingsScreen;
    engine::Ref<engine::GameObject> ExitScreen;
    MainMenu_UI MainMenuUI;

    // --- runtime ---------------------------------------------------------------------------------
    bool StartLoadNextScene = false; // set by the first mode button
    Scenes CurrentScene = Scenes::MainMenu;

    // --- buttons ---------------------------------------------------------------------------------
    void PlayLevelsMode();
    void PlaySurvivalMode();
    void ShareGame();
    void OpenSettingsScreen();
    void CloseSettingsScreen();
    void OpenExitScreen();
    void CloseExitScreen();
    void ExitGame();
    void PrivacyDialogue();
    void OpenMoreGames();
    void RateGame();
    void Facebook();
    void Instagram();
    void Youtube();
    void ResetGame();
    void ShowInfoButtons(engine::Object* target);
    void OpenStore();

    // The share text: the product name, then the fixed invitation.
    static std::string ShareMessage();
    // False for none, empty, or an address containing "Not".
    static bool IsUsableAddress(const std::optional<std::string>& address);

    template <class V> void Reflect(V& v) {
        v.Field("NextScene", NextScene);
        v.Field("EnableLoadingScreen", EnableLoadingScreen);
        v.Field("SurvivalModeScene", SurvivalModeScene);
        v.Field("SettingsScreen", SettingsScreen);
        v.Field("ExitScreen", ExitScreen);
        v.Field("MainMenuUI", MainMenuUI);
        v.Method("PlayLevelsMode", &Lumo_MainMenu::PlayLevelsMode);
        v.Method("PlaySurvivalMode", &Lumo_MainMenu::PlaySurvivalMode);
        v.Method("ShareGame", &Lumo_MainMenu::ShareGame);
        v.Method("OpenSettingsScreen", &Lumo_MainMenu::OpenSettingsScreen);
        v.Method("CloseSettingsScreen", &Lumo_MainMenu::CloseSettingsScreen);
        v.Method("OpenExitScreen", &Lumo_MainMenu::OpenExitScreen);
        v.Method("CloseExitScreen", &Lumo_MainMenu::CloseExitScreen);
        v.Method("ExitGame", &Lumo_MainMenu::ExitGame);
        v.Method("PrivacyDialogue", &Lumo_MainMenu::PrivacyDialogue);
        v.Method("OpenMoreGames", &Lumo_MainMenu::OpenMoreGames);
        v.Method("RateGame", &Lumo_MainMenu::RateGame);
        v.Method("Facebook", &Lumo_MainMenu::Facebook);
        v.Method("Instagram", &Lumo_MainMenu::Instagram);
        v.Method("Youtube", &Lumo_MainMenu::Youtube);
        v.Method("ResetGame", &Lumo_MainMenu::ResetGame);
        v.Method("ShowInfoButtons", &Lumo_MainMenu::ShowInfoButtons);
        v.Method("OpenStore", &Lumo_MainMenu::OpenStore);
    }

protected:
    void Awake() override;
    void Start() override;

private:
    void InitializeController();
    void InitializeAds();
    void LoadNextScene();
    void StartMode(GameMode mode);
    void ButtonPressed();
    // Opens `address` when it is usable; a dead link is logged and opens nothing.
    void OpenAddress(const char* what, const std::optional<std::string>& address);
    static void SetShown(const engine::Ref<engine::GameObject>& object, bool shown);
};
