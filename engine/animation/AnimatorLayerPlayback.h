// AnimatorLayerPlayback: where one layer of an animator is in its state machine: the current state,
// the time spent in it, and the last stretch of time it moved over (for events and exit times).
//
// Event rule: an advance from time a to time b passes the events with a < t <= b (a looping clip's
// events once per pass), and right after entering a state the event at exactly the start time too.
// So an event fires once per pass over its time, also when one frame jumps over it, and an event at
// the very end of a clip that does not loop fires once when the clip reaches its end.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/animation/AnimatorParameters.h"
#include "engine/animation/AnimatorStateInfo.h"

namespace engine {

class AnimatorLayerPlayback {
public:
    // A frame that jumps over more passes of a looping clip fires the events of the last ones only.
    static constexpr int kMaxPassesPerAdvance = 64;

    // Starts `stateIndex` at `normalizedTime`, also when it is the current state.
    void Enter(const AnimatorController::Layer& layer, int stateIndex, float normalizedTime);

    // Takes the first transition that applies ("Any State" ones first, then the current state's in
    // file order) and consumes the triggers it tested. True when it switched state.
    bool EvaluateTransitions(const AnimatorController::Layer& layer, AnimatorParameters& parameters);

    // Moves on by `seconds` of animator time (the state's speed is applied here) and appends the
    // events passed, in the order they were passed.
    void Advance(const AnimatorController::Layer& layer, double seconds, std::vector<AnimationEvent>& passed);

    int state() const { return stateIndex; }
    // Changes on every Enter, so that a caller can tell that an event receiver switched the state.
    std::uint32_t generation() const { return enterCount; }
    // The clip time to sample curves at.
    float SampleTime(const AnimatorController::Layer& layer) const;
    AnimatorStateInfo Info(const AnimatorController::Layer& layer) const;

private:
    bool ExitTimeReached(const AnimatorController::State& state, float exitTime) const;
    void CollectEvents(const AnimatorController::State& state, std::vector<AnimationEvent>& passed) const;

    int stateIndex = -1;
    double stateTime = 0.0; // seconds in the state; grows past the length (passes of a loop)
    double windowFrom = 0.0;
    double windowTo = 0.0;
    bool windowIncludesStart = true;
    bool entered = false; // the next advance includes the start time
    std::uint32_t enterCount = 0;
};

} // namespace engine
