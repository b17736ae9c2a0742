/*
 * Builds the level buttons from the OnGameInitialized handler, then keeps their look in step with
 * the level held by GameManager. Awake subscribes and starts initialization; InitializeController
 * prepares the panels and calls InitializeLevels, which wires each button to SelectLevel. A
 * selection, by click or during setup, goes through SelectLevel into SwitchLevelState, which
 * rereads the save and settings and goes over the whole button list. Next and Back share one flag,
 * so only the first way out is taken.
 */
#include "game/menus/Lumo_LevelSelection.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "engine/core/Transform.h"
#include "engine/data/ComponentRegistry.h"
#include "game/advertising/AdsManager.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/ISoundController.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SaveData.h"
#include "game/foundation/SharedUtils.h"
#include "game/menus/MenuCalls.h"

ENGINE_REGISTER_COMPONENT(Lumo_LevelSelection)

namespace {

// Reads leading digits only: "12" gives 12, while a name that starts with a letter leaves the
// initial 0. Comparing numbers instead of text sorts "10" after "2".
int NameNumber(const std::string& name) {
    int value = 0;
    std::from_chars(name.data(), name.data() + name.size(), value);
    return value;
}

// Without save data only level 1 counts as reached.
int SavedLevel() {
    const SaveData* save = SaveData::Instance.Get().get();
    return save != nullptr ? save->Level : 1;
}

// Stretches `rect` over its parent, reaching `offset` beyond it on every side.
void SetOffsets(engine::RectTransform& rect, float offset) {
    rect.anchorMin = {0.0f, 0.0f};
    rect.anchorMax = {1.0f, 1.0f};
    // With the anchors at the parent's corners, sizeDelta is added to the parent's size: offset 5
    // makes the rectangle 10 wider and higher. For a centred pivot the position below comes to -5
    // + 10 * 0.5 = 0.
    rect.sizeDelta = {2.0f * offset, 2.0f * offset};
    // Lower-left corner at (-offset, -offset) whatever the pivot.
    rect.anchoredPosition = glm::vec2(-offset) + rect.sizeDelta * rect.pivot;
}

} // namespace

void Lumo_LevelSelection::Awake() {
    // Subscribed before InitializeGame, since an event raised inside that call would otherwise be
    // missed.
    GameManager::Instance().OnGameInitialized.Add(this, &Lumo_LevelSelection::InitializeController);
    GameManager::Instance().InitializeGame();
    AdsManager::ShowAds(PlacementNames::LevelSelection);
}

void Lumo_LevelSelection::Start() {
    if (GameManager::IsSFXControllerAvailable()) {
        ISoundController::Instance()->PlayMusicLoop(SoundType::MenusMusic);
    }
    AdsManager::SceneLoadEvent(std::string(engine::EnumToString(CurrentScene)));
}

void Lumo_LevelSelection::InitializeController() {
    // Unsubscribing first keeps a later raise of the event from adding a second set of click
    // listeners.
    GameManager::Instance().OnGameInitialized.Remove(this, &Lumo_LevelSelection::InitializeController);
    if (engine::GameObject* highlight = HighlightState.Get()) {
        highlight->SetActive(false);
    }
    if (engine::GameObject* info = InfoPanel.Get()) {
        info->SetActive(EnableLevelInfo);
    }
    InitializeLevels();
}

engine::Text* Lumo_LevelSelection::LabelOf(const engine::Button& button) {
    return button.gameObject().GetComponentInChildren<engine::Text>();
}

void Lumo_LevelSelection::InitializeLevels() {
    LevelButtons.clear();
    engine::GameObject* panel = LevelsPanel.Get();
    if (panel == nullptr) {
        engine::Debug::LogWarning("Lumo_LevelSelection: LevelsPanel is not set; there are no level buttons");
        return;
    }
    int position = 1;
    for (engine::Button* button : panel->GetComponentsInChildren<engine::Button>()) {
        button->gameObject().name = std::to_string(position++);
        LevelButtons.emplace_back(button);
    }
    std::stable_sort(LevelButtons.begin(), LevelButtons.end(), [](const auto& a, const auto& b) {
        return NameNumber(a->gameObject().name) < NameNumber(b->gameObject().name);
    });
    const bool sound = GameManager::IsSFXControllerAvailable();
    for (std::size_t i = 0; i < LevelButtons.size(); ++i) {
        engine::Button* button = LevelButtons[i].Get();
        const int level = static_cast<int>(i) + 1;
        if (engine::Text* label = LabelOf(*button)) {
            if (EnableDynamicLabels) {
                label->text = std::to_string(level);
            }
            // Must come before SelectLevel below, which turns the label off again when the level
            // is locked.
            label->SetEnabled(EnableDynamicLabels);
        }
        button->onClick.AddListener([this, level] { SelectLevel(level); }, this);
        if (sound) {
            button->onClick.AddListener([] { menus::ButtonPressed(); }, this);
        }
        SelectLevel(level);
    }
    // The loop has left the last button's level selected, so this final call decides the starting
    // level. With locking on, a saved level of 12 and 10 playable levels selects 10.
    if (!LumoSettings::GetLockLevels()) {
        SelectLevel(1);
    } else {
        SelectLevel(std::min(SavedLevel(), LumoSettings::GetPlayableLevels()));
    }
}

void Lumo_LevelSelection::SelectLevel(int Level) {
    GameManager::Instance().CurrentLevel = Level;
    if (EnableLevelInfo) {
        // Compared with the playable levels, not the buttons: 8 texts for 10 playable levels bring
        // the warning and no text for any level, even the first 8.
        if (static_cast<int>(LevelInfo.size()) < LumoSettings::GetPlayableLevels()) {
            SharedUtils::ShowWarning_Lumo(
                "LevelInfo text string must be equal to the number of levels defined.");
        } else if (Level >= 1 && Level <= static_cast<int>(LevelInfo.size())) {
            if (engine::Text* info = InfoText.Get()) {
                info->text = LevelInfo[static_cast<std::size_t>(Level - 1)];
            }
        }
    }
    SwitchLevelState(Level);
}

void Lumo_LevelSelection::SwitchLevelState(int Level) {
    const bool lockLevels = LumoSettings::GetLockLevels();
    const int saved = SavedLevel();
    const int playable = LumoSettings::GetPlayableLevels();
    for (std::size_t index = 0; index < LevelButtons.size(); ++index) {
        engine::Button* button = LevelButtons[index].Get();
        // A null entry is skipped but still uses up its index, so the buttons after it keep their
        // level numbers.
        if (button == nullptr) {
            continue;
        }
        const int i = static_cast<int>(index);
        // The index is zero-based: with locking on, a saved level of 3 opens indices 0 to 2, which
        // are levels 1 to 3. The playable limit holds even with locking off.
        const bool unlocked = (!lockLevels || i < saved) && i < playable;
        if (unlocked && i == Level - 1) {
            if (engine::GameObject* highlight = HighlightState.Get()) {
                highlight->SetActive(true);
                highlight->transform().SetParent(&button->gameObject().transform(), false);
                if (engine::RectTransform* rect = highlight->rectTransform()) {
                    SetOffsets(*rect, HighlightOffset);
                }
            }
        } else if (unlocked) {
            button->SetInteractable(true);
        } else {
            button->SetInteractable(false);
            if (engine::Text* label = LabelOf(*button)) {
                label->SetEnabled(false);
            }
        }
    }
}

void Lumo_LevelSelection::ButtonPressed() {
    menus::ButtonPressed();
}

void Lumo_LevelSelection::NextButton() {
    // BackButton tests the same flag, so a second press of either button cannot start another
    // scene change.
    if (StartLoadNextScene) {
        return;
    }
    StartLoadNextScene = true;
    GameManager::Instance().SessionStartScene = CurrentScene;
    ButtonPressed();
    menus::LoadSceneThroughFade(NextScene, EnableLoadingScreen);
}

void Lumo_LevelSelection::BackButton() {
    if (StartLoadNextScene) {
        return;
    }
    ButtonPressed();
    StartLoadNextScene = true;
    menus::FadeTo(PreviousScene);
}
