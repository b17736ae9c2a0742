// AnimatorController: an asset ("<path>.controller.json" under content/Resources) that describes
// the state machines an Animator runs: parameters with defaults, layers of states playing clips,
// and transitions on parameter conditions and exit time. Checked and indexed once at load, so that
// the per-frame work of an animator is by index only. Clips are loaded by resource path.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimationRecords.h"
#include "engine/core/Ref.h"
#include "engine/data/Asset.h"

namespace engine {

class AnimatorController final : public Asset {
public:
    static constexpr std::string_view kAnyState = "Any State";

    struct Condition {
        int parameter = -1; // index into parameters()
        AnimatorConditionMode mode = AnimatorConditionMode::If;
        float threshold = 0.0f;
    };
    struct Transition {
        int destination = -1; // state index in the same layer
        std::vector<Condition> conditions;
        bool hasExitTime = false;
        float exitTime = 1.0f;
        float offset = 0.0f;
        float duration = 0.0f;
        bool canTransitionToSelf = true;
    };
    struct State {
        std::string name;
        std::string fullPath;
        std::int32_t shortNameHash = 0;
        std::int32_t fullPathHash = 0;
        Ref<AnimationClip> clip; // null for a state without motion
        float speed = 1.0f;
        bool loop = false;   // the clip's flag unless the state overrides it
        float length = 1.0f; // the clip's length; a state without motion lasts one second
        std::vector<Transition> transitions;
    };
    struct Layer {
        std::string name;
        float defaultWeight = 1.0f;
        bool ikPass = false;
        int defaultState = -1; // -1 only for a layer without states
        std::vector<State> states;
        std::vector<Transition> anyStateTransitions;

        int FindState(std::string_view stateName) const;
    };

    const std::vector<AnimatorParameterRecord>& parameters() const { return parameterList; }
    int FindParameter(std::string_view parameterName) const;
    const std::vector<Layer>& layers() const { return layerList; }

    // Checks a controller file's record and loads its clips; null with `error` naming the fault.
    static std::unique_ptr<AnimatorController> FromRecord(const AnimatorControllerRecord& record,
                                                          std::string& error);
    static std::unique_ptr<AnimatorController> FromJsonText(std::string_view text, std::string& error);

private:
    std::vector<AnimatorParameterRecord> parameterList;
    std::vector<Layer> layerList;
};

} // namespace engine
