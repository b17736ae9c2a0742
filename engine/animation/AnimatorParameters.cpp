/*
 * Keeps one value slot per controller parameter and tests transition conditions against those
 * values. Reset copies the parameters in the controller's order, so a condition's parameter index
 * is also its slot index. HoldsAll checks a transition without changing anything; ConsumeTriggers
 * then clears the triggers it tested once it is taken.
 */
#include "engine/animation/AnimatorParameters.h"

namespace engine {

void AnimatorParameters::Reset(const AnimatorController* controller) {
    slots.clear();
    if (controller == nullptr) {
        return;
    }
    for (const AnimatorParameterRecord& p : controller->parameters()) {
        Slot slot;
        slot.name = p.name;
        slot.type = p.type;
        slot.floatValue = p.defaultFloat;
        slot.intValue = p.defaultInt;
        // A trigger starts unset whatever its file says.
        slot.boolValue = p.type == AnimatorControllerParameterType::Bool && p.defaultBool;
        slots.push_back(std::move(slot));
    }
}

// The first slot with the name decides, so a type mismatch ends the search. The pointer handed out
// is good until the next Reset, which rebuilds the vector.
AnimatorParameters::Lookup AnimatorParameters::Find(std::string_view name,
                                                    AnimatorControllerParameterType type, Slot*& slot) {
    for (Slot& s : slots) {
        if (s.name == name) {
            if (s.type != type) {
                return Lookup::WrongType;
            }
            slot = &s;
            return Lookup::Found;
        }
    }
    return Lookup::Missing;
}

bool AnimatorParameters::Holds(const AnimatorController::Condition& condition) const {
    if (condition.parameter < 0 || static_cast<std::size_t>(condition.parameter) >= slots.size()) {
        return false;
    }
    const Slot& s = slots[static_cast<std::size_t>(condition.parameter)];
    // Ints are compared as floats, so past 2^24 neighbours can merge: 16777217 becomes 16777216.
    const float number =
        s.type == AnimatorControllerParameterType::Int ? static_cast<float>(s.intValue) : s.floatValue;
    switch (condition.mode) {
    case AnimatorConditionMode::If:
        return s.boolValue;
    case AnimatorConditionMode::IfNot:
        return !s.boolValue;
    case AnimatorConditionMode::Greater:
        return number > condition.threshold;
    case AnimatorConditionMode::Less:
        return number < condition.threshold;
    case AnimatorConditionMode::Equals:
        return number == condition.threshold;
    case AnimatorConditionMode::NotEqual:
        return number != condition.threshold;
    }
    return false;
}

bool AnimatorParameters::HoldsAll(const AnimatorController::Transition& transition) const {
    for (const AnimatorController::Condition& c : transition.conditions) {
        if (!Holds(c)) {
            return false;
        }
    }
    // A transition without conditions gets here too, so it holds.
    return true;
}

void AnimatorParameters::ConsumeTriggers(const AnimatorController::Transition& transition) {
    for (const AnimatorController::Condition& c : transition.conditions) {
        // The index relies on an earlier true from HoldsAll, because Holds turns down indices
        // outside the slots.
        Slot& s = slots[static_cast<std::size_t>(c.parameter)];
        if (s.type == AnimatorControllerParameterType::Trigger) {
            s.boolValue = false;
        }
    }
}

} // namespace engine
