// AnimatorLayerPlayback: where one layer of an animator is in its state machine: the current state,
// the time spent in it, and the last stretch of time it moved over (for events and exit times).
// During a cross-fade it also keeps the state it is leaving (the source), which plays on at its own
// speed until the fade's duration has passed.
//
// Event rule: an advance from time a to time b passes the events with a < t <= b (a looping clip's
// events once per pass), and right after entering a state the event at exactly the start time too.
// So an event fires once per pass over its time, also when one frame jumps over it, and an event at
// the very end of a clip that does not loop fires once when the clip reaches its end. A fading source
// follows the same rule up to the fade's end, and passes no events after it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/animation/AnimatorParameters.h"
#include "engine/animation/AnimatorStateInfo.h"

namespace engine {

class AnimatorLayerPlayback {
public:
    // A frame that jumps over more passes of a looping clip fires the events of the last ones only.
    static constexpr int kMaxPassesPerAdvance = 64;

    // Starts `stateIndex` at `normalizedTime`, also when it is the current state. Ends a cross-fade.
    void Enter(const AnimatorController::Layer& layer, int stateIndex, float normalizedTime);

    // Takes the first transition that applies ("Any State" ones first, then the current state's in
    // file order) and consumes the triggers it tested. A transition with a duration starts a
    // cross-fade; none is evaluated while one runs. True when it switched state.
    bool EvaluateTransitions(const AnimatorController::Layer& layer, AnimatorParameters& parameters);

    // Moves on by `seconds` of animator time (the states' speeds are applied here) and appends the
    // events passed, in the order they were passed: the fading source's first, then the current
    // state's. Ends the cross-fade once its duration has passed.
    void Advance(const AnimatorController::Layer& layer, double seconds, std::vector<AnimationEvent>& passed);

    int state() const { return current.state; }
    // Changes on every Enter, so that a caller can tell that an event receiver switched the state.
    std::uint32_t generation() const { return enterCount; }
    // The clip time to sample curves at.
    float SampleTime(const AnimatorController::Layer& layer) const { return SampleTimeOf(layer, current); }
    AnimatorStateInfo Info(const AnimatorController::Layer& layer) const;

    // --- cross-fade ------------------------------------------------------------------------------
    bool InTransition() const { return fading; }
    // The state being left and the generation it had; only while InTransition().
    int sourceState() const { return fade->source.state; }
    std::uint32_t sourceGeneration() const { return fade->sourceEnterCount; }
    float SourceSampleTime(const AnimatorController::Layer& layer) const {
        return SampleTimeOf(layer, fade->source);
    }
    // How far the fade has come, 0 at its start to 1 at its end.
    float FadeWeight() const;

private:
    // One state's time and the stretch the last advance moved it over.
    struct Clock {
        int state = -1;
        double time = 0.0; // seconds in the state; grows past the length (passes of a loop)
        double windowFrom = 0.0;
        double windowTo = 0.0;
        bool windowIncludesStart = true;
        bool entered = false; // the next advance includes the start time
    };

    bool ExitTimeReached(const AnimatorController::State& state, float exitTime) const;
    // Advance of the current state alone; of the fading source and then the current state.
    void AdvanceCurrent(const AnimatorController::Layer& layer, double seconds,
                        std::vector<AnimationEvent>& passed);
    [[gnu::noinline]] void AdvanceFade(const AnimatorController::Layer& layer, double seconds,
                                       std::vector<AnimationEvent>& passed);
    static void Move(Clock& clock, const AnimatorController::State& state, double seconds);
    static void CollectEvents(const Clock& clock, const AnimatorController::State& state,
                              std::vector<AnimationEvent>& passed);
    static float SampleTimeOf(const AnimatorController::Layer& layer, const Clock& clock);

    // The cross-fade: the source's clock and the animator seconds gone by of its duration.
    struct Fade {
        Clock source;
        std::uint32_t sourceEnterCount = 0;
        double elapsed = 0.0;
        double duration = 0.0;
    };

    Clock current;
    std::uint32_t enterCount = 0;
    bool fading = false;
    // Out of line, so that a layer that is not fading reads no more memory than one without fades;
    // made at the layer's first fade and kept for the next ones.
    std::unique_ptr<Fade> fade;
};

} // namespace engine
