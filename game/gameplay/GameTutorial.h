// GameTutorial: the instruction overlay of a tutorial level. It shows its steps one after the other:
// each step's panel explains an on-screen control, which is lifted above a darkening overlay so that
// it is drawn on top and stays usable, and the panel's button moves on. While a step is shown the game
// runs at the tutorial's own time scale. Dismissing the last step counts as one completed objective
// of the level, reported once.
//
// Steps are the entries' QueueID values in increasing order (entries with the same QueueID show
// together). A tap while the next step is still on its way is ignored, so no step is skipped. An
// entry without a panel or without a button in it cannot be shown or dismissed: it is logged and
// left out. The tutorial starts once the level brief (which pauses the game) has been dismissed,
// and stops, hiding its tips, when the level ends first.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "game/gameplay/Lumo_GameController.h"

class GameTutorial final : public engine::Behaviour {
public:
    struct Tutorial {
        int32_t QueueID = 0;
        engine::Ref<engine::GameObject> Instruction;
        engine::Ref<engine::Transform> TargetObject;
        engine::Ref<engine::Transform> ParentCache;

        template <class V> void Reflect(V& v) {
            v.Field("QueueID", QueueID);
            v.Field("Instruction", Instruction);
            v.Field("TargetObject", TargetObject);
            v.Field("ParentCache", ParentCache);
        }
    };

    // --- configured ------------------------------------------------------------------------------
    float InstructionDelay = 1.0f; // seconds of game time before each step
    float TimeScale = 1.0f;        // while a step is shown; the settings' default at construction
    std::vector<Tutorial> Instructions;
    engine::Ref<engine::GameObject> TutorialPanel;
    // --- state -----------------------------------------------------------------------------------
    int32_t count = 0; // steps started so far
    engine::Ref<engine::Transform> CacheParent;

    GameTutorial();

    // Moves on to the next step; the click handler of every step's button.
    void QueueInstruction();
    // Sets each entry's QueueID to its position in the list plus 1 (a tool for scene authors).
    void SpecifyIndex();

    bool Finished() const { return finished; }
    bool StepPending() const { return pending; }
    int32_t StepCount() const { return static_cast<int32_t>(steps.size()); }

    template <class V> void Reflect(V& v) {
        v.Field("InstructionDelay", InstructionDelay);
        v.Field("TimeScale", TimeScale);
        v.Field("Instructions", Instructions);
        v.Field("TutorialPanel", TutorialPanel);
        v.Method("QueueInstruction", &GameTutorial::QueueInstruction);
        v.Method("SpecifyIndex", &GameTutorial::SpecifyIndex);
    }

protected:
    void Start() override;
    void Update() override;

private:
    void InitializeTutorial();
    engine::Coroutine BeginAfterBrief();
    engine::Coroutine ShowNextInstruction();
    void ResetParents();
    void HideAll();
    bool Usable(const Tutorial& entry) const;

    std::vector<int32_t> steps;    // the QueueIDs to show, in order
    std::vector<int> siblingIndex; // each target's place under its own parent
    std::vector<bool> broken;      // entries left out
    bool pending = false;          // a step is on its way (its delay is running)
    bool finished = false;         // the objective has been reported (or the level ended)
    engine::Ref<Lumo_GameController> controller;
};
