/*
 * Builds the state machine an animator runs from the text of a controller file, replacing names
 * with indices and hashes on the way. FromJsonText parses the text into a record and hands it to
 * FromRecord, which checks it and assembles the layers with help from BuildTransition. The order
 * matters: parameters come first because conditions look them up, and a layer's states come before
 * its transitions because a transition may lead to a state listed further down. The first fault
 * stops the build with a message in `error` and a null result, so a caller does not receive a
 * half-built controller.
 */
#include "engine/animation/AnimatorController.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "engine/animation/AnimatorStateInfo.h"
#include "engine/data/Json.h"
#include "engine/data/Resources.h"

namespace engine {

namespace {

// Exists only for its initializer, which runs during static initialization and puts the loader for
// ".controller.json" in the registry. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool registered = [] {
    AssetRegistry::Get().Add(AssetType{"AnimatorController",
                                       typeid(AnimatorController),
                                       {".controller.json"},
                                       LoadTextAsset<AnimatorController>});
    return true;
}();

// Bool and Trigger parameters are tested by If and IfNot alone; the other types need a mode that
// compares with a threshold. BuildTransition compares this answer with IsSwitchMode to refuse a
// mismatch.
bool IsSwitch(AnimatorControllerParameterType type) {
    return type == AnimatorControllerParameterType::Bool || type == AnimatorControllerParameterType::Trigger;
}

bool IsSwitchMode(AnimatorConditionMode mode) {
    return mode == AnimatorConditionMode::If || mode == AnimatorConditionMode::IfNot;
}

// Builds one transition of `layer`; false with `error` set when it names what does not exist.
bool BuildTransition(const AnimatorController& controller, const AnimatorController::Layer& layer,
                     const AnimatorTransitionRecord& record, const std::string& where,
                     AnimatorController::Transition& out, std::string& error) {
    // The lookup stays inside this layer, so a transition cannot cross to another one. Naming "Any
    // State" as the destination fails here too, since FromRecord lets no state bear that name.
    out.destination = layer.FindState(record.to);
    if (out.destination < 0) {
        error = where + ": no state '" + record.to + "' to go to";
        return false;
    }
    // The finiteness tests are needed besides the sign tests: NaN < 0 is false, so NaN would
    // otherwise pass, and a fade of infinite duration would never end.
    if (!std::isfinite(record.exitTime) || record.exitTime < 0.0f || !std::isfinite(record.offset) ||
        record.offset < 0.0f || !std::isfinite(record.duration) || record.duration < 0.0f) {
        error = where + ": exitTime, offset and duration are numbers, not negative";
        return false;
    }
    // With neither, the transition would have nothing to wait for and its state could not be held.
    if (!record.hasExitTime && record.conditions.empty()) {
        error = where + ": a transition needs a condition or an exit time";
        return false;
    }
    out.hasExitTime = record.hasExitTime;
    out.exitTime = record.exitTime;
    out.offset = record.offset;
    out.duration = record.duration;
    out.canTransitionToSelf = record.canTransitionToSelf;
    for (const AnimatorConditionRecord& c : record.conditions) {
        const int parameter = controller.FindParameter(c.parameter);
        if (parameter < 0) {
            error = where + ": no parameter '" + c.parameter + "'";
            return false;
        }
        const auto type = controller.parameters()[static_cast<std::size_t>(parameter)].type;
        // Both sides must agree. A Float parameter with mode If gives false against true and is
        // refused; a Trigger with If gives true on both sides and passes.
        if (IsSwitch(type) != IsSwitchMode(c.mode)) {
            error = where + ": condition '" + std::string(EnumToString(c.mode)) + "' does not fit the " +
                    std::string(EnumToString(type)) + " parameter '" + c.parameter + "'";
            return false;
        }
        out.conditions.push_back(AnimatorController::Condition{parameter, c.mode, c.threshold});
    }
    return true;
}

} // namespace

// Exact comparison, returning the first match or -1. FromRecord also calls it on a layer still
// being filled, where it sees just the states added so far.
int AnimatorController::Layer::FindState(std::string_view stateName) const {
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == stateName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int AnimatorController::FindParameter(std::string_view parameterName) const {
    for (std::size_t i = 0; i < parameterList.size(); ++i) {
        if (parameterList[i].name == parameterName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::unique_ptr<AnimatorController> AnimatorController::FromRecord(const AnimatorControllerRecord& record,
                                                                   std::string& error) {
    auto controller = std::make_unique<AnimatorController>();
    std::unordered_set<std::string> names;
    for (const AnimatorParameterRecord& p : record.parameters) {
        // insert().second is false when the name is already in the set, so the second of two equal
        // names is the one reported.
        if (p.name.empty() || !names.insert(p.name).second) {
            error = "parameter '" + p.name + "': names are not empty and unique";
            return nullptr;
        }
        // The position in this list is the index that conditions store, so the order must not
        // change once transitions are built.
        controller->parameterList.push_back(p);
    }
    if (record.layers.empty()) {
        error = "a controller needs at least one layer";
        return nullptr;
    }
    for (const AnimatorLayerRecord& lr : record.layers) {
        Layer layer;
        layer.name = lr.name;
        layer.defaultWeight = lr.defaultWeight;
        layer.ikPass = lr.ikPass;
        const std::string layerWhere = "layer '" + lr.name + "'";
        for (const AnimatorStateRecord& sr : lr.states) {
            // FindState searches the states accepted so far, which catches duplicates. "Any State"
            // is reserved because a transition's `from` uses it to mean every state of the layer.
            if (sr.name.empty() || sr.name == kAnyState || layer.FindState(sr.name) >= 0) {
                error = layerWhere + ": state '" + sr.name + "': names are not empty, unique and not '" +
                        std::string(kAnyState) + "'";
                return nullptr;
            }
            // A negative speed is accepted: it plays the state backwards.
            if (!std::isfinite(sr.speed)) {
                error = layerWhere + ": state '" + sr.name + "': speed is a number";
                return nullptr;
            }
            State state;
            state.name = sr.name;
            // Layer "Base" and state "Idle" give "Base.Idle". Both the short and the full name are
            // hashed once here.
            state.fullPath = lr.name + "." + sr.name;
            state.shortNameHash = AnimatorHash(state.name);
            state.fullPathHash = AnimatorHash(state.fullPath);
            state.speed = sr.speed;
            // Without a clip the state keeps its defaults: a null clip, a length of one second and
            // no looping.
            if (!sr.clip.empty()) {
                AnimationClip* clip = Resources::Load<AnimationClip>(sr.clip);
                if (clip == nullptr) {
                    error = layerWhere + ": state '" + sr.name + "': clip '" + sr.clip + "' not found";
                    return nullptr;
                }
                state.clip = clip;
                state.length = clip->length();
                state.loop = clip->isLooping();
            }
            // A loop flag in the record wins even when it is false, so a looping clip can be made
            // to play once. When the record has none, the clip's flag stays.
            state.loop = sr.loop.value_or(state.loop);
            layer.states.push_back(std::move(state));
        }
        // A default state that is named must exist; one left out means the first state. A layer
        // without states keeps -1, which the playback takes as nothing to play.
        if (!lr.defaultState.empty()) {
            layer.defaultState = layer.FindState(lr.defaultState);
            if (layer.defaultState < 0) {
                error = layerWhere + ": default state '" + lr.defaultState + "' not found";
                return nullptr;
            }
        } else if (!layer.states.empty()) {
            layer.defaultState = 0;
        }
        for (std::size_t i = 0; i < lr.transitions.size(); ++i) {
            const AnimatorTransitionRecord& tr = lr.transitions[i];
            const std::string where =
                layerWhere + ": transitions[" + std::to_string(i) + "] (" + tr.from + " -> " + tr.to + ")";
            Transition transition;
            if (!BuildTransition(*controller, layer, tr, where, transition, error)) {
                return nullptr;
            }
            // Tested before the lookup of `from`, which would find no such state. Exit times are
            // refused here because EvaluateTransitions does not look at them for these
            // transitions; BuildTransition has therefore made sure that there is at least one
            // condition.
            if (tr.from == kAnyState) {
                if (tr.hasExitTime) {
                    error = where + ": a transition from '" + std::string(kAnyState) + "' has no exit time";
                    return nullptr;
                }
                layer.anyStateTransitions.push_back(std::move(transition));
                continue;
            }
            const int from = layer.FindState(tr.from);
            if (from < 0) {
                error = where + ": no state '" + tr.from + "' to leave";
                return nullptr;
            }
            // File order is kept and is the priority: EvaluateTransitions takes the first
            // transition that holds.
            layer.states[static_cast<std::size_t>(from)].transitions.push_back(std::move(transition));
        }
        controller->layerList.push_back(std::move(layer));
    }
    return controller;
}

std::unique_ptr<AnimatorController> AnimatorController::FromJsonText(std::string_view text,
                                                                     std::string& error) {
    AnimatorControllerRecord record;
    // Covers both malformed JSON and values that do not fit the record, turning the exception into
    // `error`. FromRecord stays outside because it reports its faults through `error` itself.
    try {
        const JsonValue doc = ParseJson(text);
        if (!doc.is_object()) {
            error = "a controller file is a JSON object";
            return nullptr;
        }
        JsonContext ctx;
        ctx.enumsAsNames = true;
        ReadJsonValue(doc, record, ctx);
    } catch (const JsonError& e) {
        error = e.what();
        return nullptr;
    }
    return FromRecord(record, error);
}

} // namespace engine
