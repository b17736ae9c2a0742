// Lumo_LevelSelection: one button per level under LevelsPanel. It numbers the buttons, decides
// from the save and the project settings which levels are playable (locked ones are greyed out
// and lose their label), moves the highlight frame onto the selected level, optionally shows a
// text about it, and on Next stores the choice in GameManager::CurrentLevel and moves on
// (normally to player selection, through the loading screen).
//
// A level without a text of its own (more buttons than texts) keeps the text shown before, and a
// button without a label is numbered by its object's name only.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/foundation/Enums.h"

class Lumo_LevelSelection final : public engine::Behaviour {
public:
    // --- configured ------------------------------------------------------------------------------
    Scenes PreviousScene = Scenes::MainMenu;
    Scenes NextScene = Scenes::PlayerSelection;
    bool EnableLoadingScreen = true;
    float HighlightOffset = 0.0f; // how far the frame reaches beyond the selected button
    bool EnableDynamicLabels = true;
    bool EnableLevelInfo = false;
    std::vector<std::string> LevelInfo; // the text of level n at n - 1
    engine::Ref<engine::GameObject> LevelsPanel;
    engine::Ref<engine::GameObject> HighlightState;
    engine::Ref<engine::GameObject> InfoPanel;
    engine::Ref<engine::Text> InfoText;

    // --- runtime ---------------------------------------------------------------------------------
    bool StartLoadNextScene = false;
    Scenes CurrentScene = Scenes::LevelSelection;
    std::vector<engine::Ref<engine::Button>> LevelButtons; // index i is level i + 1

    void NextButton();
    void BackButton();
    void SelectLevel(int Level);

    template <class V> void Reflect(V& v) {
        v.Field("PreviousScene", PreviousScene);
        v.Field("NextScene", NextScene);
        v.Field("EnableLoadingScreen", EnableLoadingScreen);
        v.Field("HighlightOffset", HighlightOffset);
        v.Field("EnableDynamicLabels", EnableDynamicLabels);
        v.Field("EnableLevelInfo", EnableLevelInfo);
        v.Field("LevelInfo", LevelInfo);
        v.Field("LevelsPanel", LevelsPanel);
        v.Field("HighlightState", HighlightState);
        v.Field("InfoPanel", InfoPanel);
        v.Field("InfoText", InfoText);
        v.Method("NextButton", &Lumo_LevelSelection::NextButton);
        v.Method("BackButton", &Lumo_LevelSelection::BackButton);
        v.Method("SelectLevel", &Lumo_LevelSelection::SelectLevel);
    }

protected:
    void Awake() override;
    void Start() override;

private:
    void InitializeController();
    void InitializeLevels();
    void SwitchLevelState(int Level);
    void ButtonPressed();
    // The first text in the button's object or its active descendants, or null.
    static engine::Text* LabelOf(const engine::Button& button);
};
