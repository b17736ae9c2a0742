/*
 * Checks the level selection screen: which buttons are open and labelled, where the highlight
 * frame sits, which level text shows and which scene a press leads to. A test makes a MenuWorld,
 * either with a scene generated by LevelScene or with the scenes the world has by default, changes
 * the settings or the save where it needs to, and then loads the screen. That order matters,
 * because the controller works out locks, labels and the starting level while it is being set up.
 * The helpers look the controller up in the loaded scene and read its state back as short strings,
 * and selections are read from the shared GameManager.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SaveData.h"
#include "game/menus/Lumo_LevelSelection.h"
#include "tests/game/menus/MenusFixture.h"

using menustest::MenuWorld;

namespace {

// A level selection scene with `buttons` level buttons (the ones listed in `unlabelled`, counted
// from 1, have no label) and `texts` level texts.
std::string LevelScene(int buttons, int texts, bool dynamicLabels = true, std::vector<int> unlabelled = {}) {
    // The ids here are what the controller's references further down point to. Whatever is
    // appended later starts with its own comma, so the object list stays valid JSON even with no
    // buttons.
    std::string objects =
        R"({"id": "canvas", "name": "Canvas", "rect": {}, "components": [{"type": "Canvas"}]},
        {"id": "panel", "name": "Levels", "parent": "canvas", "rect": {"size": [1200, 400]}},
        {"id": "highlight", "name": "Highlight", "parent": "panel", "rect": {}, "components": [{"type": "Image"}]},
        {"id": "info", "name": "Info", "parent": "canvas", "rect": {}},
        {"id": "infoText", "name": "InfoText", "parent": "info", "rect": {}, "components": [{"type": "Text"}]})";
    for (int i = 1; i <= buttons; ++i) {
        // Every button has the same name, "Button". The numbers that HighlightedButton and the
        // press paths rely on are therefore given by the controller during set-up, not by the
        // scene.
        const std::string id = "b" + std::to_string(i);
        // Buttons are 90 apart and 80 wide, which leaves a gap of 10: button 1 is at x = -560 + 90
        // = -470 and button 12 at 520.
        objects +=
            R"(, {"id": ")" + id + R"(", "name": "Button", "parent": "panel", "rect": {"position": [)" +
            std::to_string(-560 + 90 * i) + R"(, 0], "size": [80, 80]}, "components": [{"type": "Image"},
                   {"type": "Button"}]})";
        // The label starts with "?" so that one the controller never numbered can be told from a
        // numbered one.
        if (std::find(unlabelled.begin(), unlabelled.end(), i) == unlabelled.end()) {
            objects += R"(, {"id": ")" + id + R"(l", "name": "Label", "parent": ")" + id +
                       R"(", "rect": {}, "components": [{"type": "Text", "fields": {"text": "?"}}]})";
        }
    }
    std::string info;
    for (int i = 1; i <= texts; ++i) {
        // The comma goes before every text but the first: two texts give "Text 1", "Text 2", and
        // none gives an empty array.
        info += (i > 1 ? ", " : "") + std::string("\"Text ") + std::to_string(i) + "\"";
    }
    // The level buttons are not among the fields, so the controller has to gather them from the
    // panel itself.
    objects +=
        R"(, {"id": "c", "name": "Controller", "components": [{"type": "Lumo_LevelSelection", "fields": {
        "HighlightOffset": 10, "EnableLevelInfo": true, "EnableDynamicLabels": )" +
        std::string(dynamicLabels ? "true" : "false") + R"(, "LevelInfo": [)" + info + R"(],
        "LevelsPanel": {"ref": "panel"}, "HighlightState": {"ref": "highlight"}, "InfoPanel": {"ref": "info"},
        "InfoText": {"ref": "infoText"}}}]})";
    return "{ \"objects\": [" + objects + "] }";
}

// Looked up anew at each call, so no pointer is kept across scene loads. The callers use the
// result without a null check and need a loaded level selection scene.
Lumo_LevelSelection* Selection() {
    return engine::FindObjectOfType<Lumo_LevelSelection>();
}

// What the buttons look like: "1" an unlocked button with its label, "-" a locked one without,
// "x" a button whose state and label disagree.
std::string Buttons() {
    std::string out;
    for (const auto& ref : Selection()->LevelButtons) {
        // A missing label and a disabled one both count as not shown.
        const engine::Text* label = ref->gameObject().GetComponentInChildren<engine::Text>();
        const bool shown = label != nullptr && label->enabled();
        if (ref->interactable) {
            // An open button without a visible label gives "?", and so does one whose label still
            // has the scene's placeholder text.
            out += shown ? label->text : "?";
        } else {
            out += shown ? "x" : "-";
        }
        // The space also follows the last button, so expected strings must end with one.
        out += " ";
    }
    return out;
}

// The frame is a child of the button it marks, so its parent's name tells the selected level. In a
// generated scene it starts under the panel "Levels", so a number here shows that the controller
// moved it. A missing or inactive frame gives an empty string.
std::string HighlightedButton() {
    const engine::GameObject* highlight = Selection()->HighlightState.Get();
    if (highlight == nullptr || !highlight->activeSelf()) {
        return "";
    }
    return highlight->transform().parent()->gameObject().name;
}

} // namespace

TEST(LevelSelection, LocksLabelsAndTheStartingLevelFollowTheSaveAndTheSettings) {
    struct Case {
        const char* name;
        bool lockLevels;
        int savedLevel;
        int buttons;
        std::string expected;
        int selected;
    };
    // With locking on, a button is open up to the saved level, but never past the ten levels. A
    // save at level 15 thus opens ten of the twelve buttons and selects level 10.
    const Case cases[] = {
        {"not locked, 12 buttons for 10 levels", false, 1, 12, "1 2 3 4 5 6 7 8 9 10 - - ", 1},
        {"locked at level 3", true, 3, 10, "1 2 3 - - - - - - - ", 3},
        {"locked at level 15", true, 15, 12, "1 2 3 4 5 6 7 8 9 10 - - ", 10},
        {"a first game", true, 1, 10, "1 - - - - - - - - - ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuWorld w({{"LevelSelection", LevelScene(c.buttons, c.buttons)}});
        LumoSettings::Instance().LockLevels = c.lockLevels;
        GameManager::Instance().InitializeGame();
        // Written after InitializeGame, so that nothing done there replaces the row's level, and
        // before Load, which reads it.
        SaveData::Instance.Get()->Level = c.savedLevel;
        w.Load("LevelSelection");
        EXPECT_EQ(Buttons(), c.expected);
        EXPECT_EQ(GameManager::Instance().CurrentLevel, c.selected);
        EXPECT_EQ(HighlightedButton(), std::to_string(c.selected));
    }
}

TEST(LevelSelection, TheHighlightFrameReachesTheOffsetBeyondTheSelectedButton) {
    MenuWorld w;
    GameManager::Instance().InitializeGame();
    // LockLevels stays at its default, which has to be on: with level 4 saved, the press on button
    // 7 below must be refused.
    SaveData::Instance.Get()->Level = 4;
    w.Load("LevelSelection");
    ASSERT_EQ(HighlightedButton(), "4");
    const engine::RectTransform* rect = Selection()->HighlightState->rectTransform();
    // The anchored position is where the pivot lies, so the corners are found by going back by
    // size times pivot and forward by size times the rest. With the anchors stretched over the
    // button, a size delta of 20, a centred pivot and position 0 give -10 and 10, the frame's
    // overhang on each side.
    const glm::vec2 lowerLeft = rect->anchoredPosition - rect->sizeDelta * rect->pivot;
    const glm::vec2 upperRight = rect->anchoredPosition + rect->sizeDelta * (glm::vec2(1.0f) - rect->pivot);
    EXPECT_EQ(rect->anchorMin, glm::vec2(0.0f));
    EXPECT_EQ(rect->anchorMax, glm::vec2(1.0f));
    EXPECT_EQ(lowerLeft, glm::vec2(-10.0f));
    EXPECT_EQ(upperRight, glm::vec2(10.0f));

    // A press selects and moves the frame; the locked buttons do not respond.
    ASSERT_TRUE(MenuWorld::Press("LevelSelectionCanvas/LevelsPanel/2"));
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 2);
    EXPECT_EQ(HighlightedButton(), "2");
    EXPECT_FALSE(MenuWorld::Press("LevelSelectionCanvas/LevelsPanel/7"));
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 2);
}

TEST(LevelSelection, WithoutDynamicLabelsNoLabelIsEverShown) {
    MenuWorld w({{"LevelSelection", LevelScene(6, 6, false)}});
    GameManager::Instance().InitializeGame();
    SaveData::Instance.Get()->Level = 3;
    w.Load("LevelSelection");
    // The "?" marks an open button whose label is hidden; locked buttons look the same as with
    // dynamic labels.
    EXPECT_EQ(Buttons(), "? ? ? - - - ");
}

TEST(LevelSelection, LevelTextsAreCheckedAgainstTheirOwnCount) {
    // 12 buttons, 10 levels and 10 texts: the two extra buttons have no text and keep the last one.
    MenuWorld w({{"LevelSelection", LevelScene(12, 10)}});
    LumoSettings::Instance().LockLevels = false;
    w.Load("LevelSelection");
    const engine::Text* info = Selection()->InfoText.Get();
    EXPECT_EQ(info->text, "Text 1");
    for (int level = 1; level <= 12; ++level) {
        // Called directly because buttons 11 and 12 stay locked even with LockLevels off and could
        // not be pressed. The levels must go upwards, so that level 10's text is the one left
        // standing when 11 and 12 are selected.
        Selection()->SelectLevel(level);
        EXPECT_EQ(info->text, "Text " + std::to_string(std::min(level, 10))) << "level " << level;
    }
    EXPECT_FALSE(menustest::Contains(w.LumoLines(),
                                     "LevelInfo text string must be equal to the number of levels defined."));
}

TEST(LevelSelection, TooFewTextsWarnAtEverySelectionAndLeaveTheTextAlone) {
    MenuWorld w({{"LevelSelection", LevelScene(10, 4)}});
    w.Load("LevelSelection");
    const std::string warning = "LevelInfo text string must be equal to the number of levels defined.";
    // Counts over the whole log at each call, so the expected numbers are running totals.
    const auto count = [&] {
        const std::vector<std::string> lines = w.LumoLines();
        return std::count(lines.begin(), lines.end(), warning);
    };
    EXPECT_EQ(count(), 11) << "one per button during set-up, and the starting level";
    Selection()->SelectLevel(1);
    EXPECT_EQ(count(), 12);
    // Level 1 does have a text of its own, yet the field stays as empty as the scene made it: the
    // count is checked before any text is used.
    EXPECT_EQ(Selection()->InfoText->text, "");
}

TEST(LevelSelection, AButtonWithoutALabelIsNumberedAndWorks) {
    MenuWorld w({{"LevelSelection", LevelScene(5, 5, true, {2, 5})}});
    LumoSettings::Instance().LockLevels = false;
    // Four playable levels lock button 5 although LockLevels is off. Button 2 is open but has no
    // label, hence the "?" in second place.
    LumoSettings::Instance().PlayableLevels = 4;
    w.Load("LevelSelection");
    EXPECT_EQ(Buttons(), "1 ? 3 4 - ");
    ASSERT_TRUE(MenuWorld::Press("Canvas/Levels/2"));
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 2);
}

TEST(LevelSelection, NextAndBackTakeOnlyTheFirstPress) {
    struct Case {
        const char* first;
        const char* second;
        const char* scene;
        Scenes sessionStart;
    };
    const Case cases[] = {
        {"NextButton", "NextButton", "LoadingScreen", Scenes::LevelSelection},
        {"NextButton", "BackButton", "LoadingScreen", Scenes::LevelSelection},
        {"BackButton", "NextButton", "MainMenu", Scenes::GamePlay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        MenuWorld w;
        w.Load("LevelSelection");
        // Listening starts after the load, so the arrival on this screen is not recorded.
        std::vector<std::string> loads;
        engine::SceneManager::activeSceneChanged().Add(
            [&loads](engine::Scene, engine::Scene to) { loads.push_back(to.name()); });
        ASSERT_TRUE(MenuWorld::Press(std::string("LevelSelectionCanvas/") + c.first));
        MenuWorld::Press(std::string("LevelSelectionCanvas/") + c.second);
        ASSERT_TRUE(w.RunToScene(c.scene));
        w.t().RunFor(1.0);
        // Just the first change is compared, so whatever follows within the extra second does not
        // matter here. A second press that won would show up as a different first scene.
        EXPECT_EQ(loads.front(), c.scene);
        EXPECT_EQ(GameManager::Instance().SessionStartScene, c.sessionStart);
        if (std::string(c.scene) == "LoadingScreen") {
            EXPECT_EQ(GameManager::Instance().NextSceneToLoad, Scenes::PlayerSelection);
        }
    }
}
