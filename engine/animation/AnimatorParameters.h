// AnimatorParameters: one animator's values of its controller's parameters, and the checks that
// transitions make against them. Triggers stay set until a transition that tests them is taken
// (or ResetTrigger), as in any state machine of this kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimatorController.h"

namespace engine {

class AnimatorParameters {
public:
    struct Slot {
        std::string name;
        AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
        float floatValue = 0.0f;
        std::int32_t intValue = 0;
        bool boolValue = false; // bools and triggers
    };
    enum class Lookup { Found, Missing, WrongType };

    // Back to the controller's defaults (no controller: no parameters).
    void Reset(const AnimatorController* controller);

    // The slot of `name` when it has `type`; `slot` is untouched otherwise.
    Lookup Find(std::string_view name, AnimatorControllerParameterType type, Slot*& slot);
    const std::vector<Slot>& Slots() const { return slots; }

    bool Holds(const AnimatorController::Condition& condition) const;
    bool HoldsAll(const AnimatorController::Transition& transition) const;
    // Resets the triggers a taken transition tested.
    void ConsumeTriggers(const AnimatorController::Transition& transition);

private:
    std::vector<Slot> slots;
};

} // namespace engine
