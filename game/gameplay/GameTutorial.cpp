/*
 * Runs the tutorial as a small state machine over count, pending and finished. Start prepares the
 * entries and waits for the brief to go; from then on QueueInstruction, called by each button,
 * either schedules ShowNextInstruction or ends the tutorial. Each transition first restores the
 * default time scale and puts lifted controls back under their own parents. Update watches for a
 * level that ends early and shuts everything down without reporting the objective.
 */
#include "game/gameplay/GameTutorial.h"

#include <algorithm>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/LumoSettings.h"

ENGINE_REGISTER_COMPONENT(GameTutorial)

GameTutorial::GameTutorial() : TimeScale(LumoSettings::GetDefaultTimeScale()) {}

void GameTutorial::Start() {
    controller = engine::Ref<Lumo_GameController>(engine::FindObjectOfType<Lumo_GameController>());
    // Must come before the coroutine, which relies on the step list and the per-entry arrays being
    // filled.
    InitializeTutorial();
    StartCoroutine(BeginAfterBrief());
}

engine::Coroutine GameTutorial::BeginAfterBrief() {
    // The brief pauses the game; starting under it would put the default time scale back.
    co_await engine::WaitWhile(
        [] { return GameManager::Instance().CurrentGameState == GameState::GamePaused; });
    QueueInstruction();
}

void GameTutorial::Update() {
    // A level that ended while tips were on their way or on screen (the player got there first)
    // needs no more of them over its result, nor their time scale under its end sequence.
    if (!finished && controller && controller->LevelEnded()) {
        // Setting finished makes later taps do nothing. The coroutines are stopped because a
        // running delay would otherwise bring the panel back, and pending is cleared here because
        // the stopped coroutine no longer can.
        finished = true;
        pending = false;
        StopAllCoroutines();
        // Controls leave the panel before it is switched off, since a control still parented to it
        // would be hidden with it.
        ResetParents();
        if (TutorialPanel) {
            TutorialPanel->SetActive(false);
        }
        HideAll();
        engine::Time::SetTimeScale(LumoSettings::GetDefaultTimeScale());
    }
}

bool GameTutorial::Usable(const Tutorial& entry) const {
    return entry.Instruction && entry.Instruction->GetComponentInChildren<engine::Button>(true) != nullptr;
}

void GameTutorial::InitializeTutorial() {
    if (TutorialPanel) {
        TutorialPanel->SetActive(false);
    }
    // Both arrays run parallel to Instructions, so that list must keep its size and order from
    // here on.
    broken.assign(Instructions.size(), false);
    siblingIndex.assign(Instructions.size(), 0);
    steps.clear();
    for (std::size_t i = 0; i < Instructions.size(); ++i) {
        Tutorial& entry = Instructions[i];
        if (!Usable(entry)) {
            engine::Debug::LogError(
                "GameTutorial on '" + gameObject().name + "': step entry " + std::to_string(i + 1) +
                (entry.Instruction ? " has no button to move on with" : " has no instruction panel") +
                "; it is left out");
            broken[i] = true;
            continue;
        }
        entry.Instruction->GetComponentInChildren<engine::Button>(true)->onClick.AddListener(
            this, &GameTutorial::QueueInstruction);
        entry.Instruction->SetActive(false);
        if (entry.TargetObject) {
            // Parent and sibling place are recorded while the control is still where the scene put
            // it; ResetParents restores from these values.
            entry.ParentCache = engine::Ref<engine::Transform>(entry.TargetObject->parent());
            siblingIndex[i] = entry.TargetObject->GetSiblingIndex();
        } else {
            engine::Debug::LogWarning("GameTutorial on '" + gameObject().name + "': step entry " +
                                      std::to_string(i + 1) + " points at no control; its panel shows alone");
        }
        steps.push_back(entry.QueueID);
    }
    // Sorting comes first because std::unique removes only neighbouring duplicates. QueueIDs 3, 1,
    // 3 become 1, 3: two steps, the second showing both entries with 3.
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
}

// With two steps, the first call schedules step 1, the tap on it schedules step 2, and the tap on
// that finds count at 2 and reports the objective. With no usable entry, the first call reports it
// at once.
void GameTutorial::QueueInstruction() {
    if (finished || pending) {
        return; // a tap while the next step is on its way, or after the end, changes nothing
    }
    // Restored before the delay starts, because the delay counts game time and would otherwise run
    // at the tutorial's pace.
    engine::Time::SetTimeScale(LumoSettings::GetDefaultTimeScale());
    ResetParents();
    if (TutorialPanel) {
        TutorialPanel->SetActive(false);
    }
    if (count >= static_cast<int32_t>(steps.size())) {
        finished = true;
        HideAll();
        GameManager::Instance().ObjectiveComplete();
        return;
    }
    // Raised before the coroutine starts, which reads steps[count - 1]: the first step has count 1
    // and index 0.
    ++count;
    pending = true;
    StartCoroutine(ShowNextInstruction());
}

engine::Coroutine GameTutorial::ShowNextInstruction() {
    co_await engine::WaitForSeconds(InstructionDelay);
    pending = false;
    if (TutorialPanel) {
        TutorialPanel->SetActive(true);
    }
    engine::Time::SetTimeScale(TimeScale);
    const int32_t step = steps[static_cast<std::size_t>(count - 1)];
    for (std::size_t i = 0; i < Instructions.size(); ++i) {
        Tutorial& entry = Instructions[i];
        if (broken[i] || !entry.Instruction) {
            continue;
        }
        // Every usable panel is set either way, so this also hides the previous step's panel.
        const bool shown = entry.QueueID == step;
        entry.Instruction->SetActive(shown);
        if (shown && entry.TargetObject && TutorialPanel) {
            entry.TargetObject->SetParent(&TutorialPanel->transform(), true);
        }
    }
}

// Entries whose control is already under its recorded parent are skipped, so repeated calls do not
// disturb sibling order.
void GameTutorial::ResetParents() {
    for (std::size_t i = 0; i < Instructions.size(); ++i) {
        Tutorial& entry = Instructions[i];
        if (broken.size() > i && !broken[i] && entry.TargetObject && entry.ParentCache &&
            entry.TargetObject->parent() != entry.ParentCache.Get()) {
            entry.TargetObject->SetParent(entry.ParentCache.Get(), true);
            entry.TargetObject->SetSiblingIndex(siblingIndex[i]);
        }
    }
}

// Left-out entries are not touched; their panels stay as the scene has them.
void GameTutorial::HideAll() {
    for (std::size_t i = 0; i < Instructions.size(); ++i) {
        if (!broken[i] && Instructions[i].Instruction) {
            Instructions[i].Instruction->SetActive(false);
        }
    }
}

// Start builds the step list from these values, so numbering the entries afterwards does not
// rebuild it.
void GameTutorial::SpecifyIndex() {
    for (std::size_t i = 0; i < Instructions.size(); ++i) {
        Instructions[i].QueueID = static_cast<int32_t>(i) + 1;
    }
}
