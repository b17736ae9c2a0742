/*
 * Runs the clock of one animator layer: which state plays, how far it has come and which stretch
 * of time the last step covered. EvaluateTransitions judges exit times by the stretch the previous
 * Advance left behind, and may enter a new state; Advance then moves the clock and collects the
 * events it passed. During a cross-fade two clocks run, the old state's in `fade` and the new
 * state's in `current`. Clock times are seconds that do not wrap at the clip's end; wrapping or
 * clamping happens when a sample time is asked for.
 */
#include "engine/animation/AnimatorLayerPlayback.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Frame times summed up over a fade rarely land exactly on its duration: a fade this close to its
// end counts as ended, rather than lingering for one more frame at a weight just below 1.
constexpr double kFadeEndTolerance = 1e-6;

// The start is normally left out and the end included, so an event on the border of two steps
// fires once: at 0.5 it belongs to the step 0.4 to 0.5, not to 0.5 to 0.6. `includeStart` is for
// the first step after entering a state, where an event at the very start must fire as well.
bool InWindow(double t, double from, double to, bool includeStart) {
    if (to >= from) {
        return (includeStart ? t >= from : t > from) && t <= to;
    }
    return t >= to && (includeStart ? t <= from : t < from); // playing backwards
}

} // namespace

// Converts the normalized time to seconds: 0.25 in a state of 2 seconds starts at 0.5. The window
// begins empty at that point. enterCount rises even when the same state is entered again, so a
// restart can be told from continued play. Any running fade is dropped.
void AnimatorLayerPlayback::Enter(const AnimatorController::Layer& layer, int index, float normalizedTime) {
    current.state = index;
    const double length = index >= 0 ? layer.states[static_cast<std::size_t>(index)].length : 1.0;
    current.time = static_cast<double>(normalizedTime) * length;
    current.windowFrom = current.windowTo = current.time;
    current.windowIncludesStart = true;
    current.entered = true;
    ++enterCount;
    fading = false;
}

// Works in passes of the state, not seconds. For a state that does not loop, or an exit time of 1
// or more, the total time played counts: 2.5 means two and a half passes since time 0.
bool AnimatorLayerPlayback::ExitTimeReached(const AnimatorController::State& state, float exitTime) const {
    const double length = state.length;
    const double from = current.windowFrom / length;
    const double to = current.windowTo / length;
    if (!state.loop || exitTime >= 1.0f) {
        return to >= exitTime;
    }
    // A looping state leaves at the exit time of whichever pass the last advance went over.
    double k = std::ceil(from - exitTime);
    // k is the first pass whose exit point is not before the window. With exit time 0.25 and a
    // window from 1.2 to 1.3, k is 1 and 1.25 is reached. If the window starts exactly at 1.25 and
    // excludes its start, the previous step already covered that point, so k becomes 2 and 2.25 is
    // not reached.
    if (!current.windowIncludesStart && k + exitTime <= from) {
        k += 1.0;
    }
    return k + exitTime <= to;
}

// Takes at most one transition per call and returns whether it did. Any-state transitions go
// before the state's own, and within each list the first that holds wins.
bool AnimatorLayerPlayback::EvaluateTransitions(const AnimatorController::Layer& layer,
                                                AnimatorParameters& parameters) {
    if (current.state < 0 || fading) {
        return false; // a cross-fade runs to its end uninterrupted
    }
    const AnimatorController::Transition* taken = nullptr;
    for (const AnimatorController::Transition& t : layer.anyStateTransitions) {
        // With canTransitionToSelf off, a condition that stays true does not restart the state it
        // leads to on every pass.
        if ((t.canTransitionToSelf || t.destination != current.state) && parameters.HoldsAll(t)) {
            taken = &t;
            break;
        }
    }
    if (taken == nullptr) {
        const AnimatorController::State& state = layer.states[static_cast<std::size_t>(current.state)];
        for (const AnimatorController::Transition& t : state.transitions) {
            if ((!t.hasExitTime || ExitTimeReached(state, t.exitTime)) && parameters.HoldsAll(t)) {
                taken = &t;
                break;
            }
        }
    }
    if (taken == nullptr) {
        return false;
    }
    // Done for the chosen transition alone, once the choice is final.
    parameters.ConsumeTriggers(*taken);
    // The old clock and its generation must be copied before Enter overwrites both. The copy keeps
    // its position and flags, so the source plays on without repeating events.
    const Clock leaving = current;
    const std::uint32_t leavingGeneration = enterCount;
    Enter(layer, taken->destination, taken->offset);
    // A duration of 0 is a plain cut. The Fade object is allocated at a layer's first fade and
    // reused later. `fading` must be set after Enter, which clears it.
    if (taken->duration > 0.0f) {
        if (!fade) {
            fade = std::make_unique<Fade>();
        }
        fade->source = leaving;
        fade->sourceEnterCount = leavingGeneration;
        fade->elapsed = 0.0;
        fade->duration = static_cast<double>(taken->duration);
        fading = true;
    }
    return true;
}

void AnimatorLayerPlayback::Move(Clock& clock, const AnimatorController::State& state, double seconds) {
    double to = clock.time + seconds * static_cast<double>(state.speed);
    if (!state.loop) {
        to = std::max(to, 0.0); // backwards play stops at the start
    }
    clock.windowFrom = clock.time;
    clock.windowTo = to;
    // The entered flag passes to this window and is then cleared, so just the first step after
    // Enter includes its start.
    clock.windowIncludesStart = clock.entered;
    clock.entered = false;
    clock.time = to;
}

void AnimatorLayerPlayback::Advance(const AnimatorController::Layer& layer, double seconds,
                                    std::vector<AnimationEvent>& passed) {
    if (current.state < 0) {
        return;
    }
    if (fading) {
        AdvanceFade(layer, seconds, passed); // a tail call, so the path without a fade needs no frame
        return;
    }
    AdvanceCurrent(layer, seconds, passed);
}

void AnimatorLayerPlayback::AdvanceCurrent(const AnimatorController::Layer& layer, double seconds,
                                           std::vector<AnimationEvent>& passed) {
    const AnimatorController::State& state = layer.states[static_cast<std::size_t>(current.state)];
    Move(current, state, seconds);
    CollectEvents(current, state, passed);
}

void AnimatorLayerPlayback::AdvanceFade(const AnimatorController::Layer& layer, double seconds,
                                        std::vector<AnimationEvent>& passed) {
    // The fade moves on with the animator's clock whichever way it runs; the source plays up to the
    // fade's end and no further, so that its events after the end never fire.
    Fade& f = *fade;
    // The absolute value lets a fade end even when the clock runs backwards.
    const double progress = std::abs(seconds);
    const double remaining = f.duration - f.elapsed;
    const bool ends = progress >= remaining - kFadeEndTolerance;
    // With 0.05 seconds of the fade left and a step of 0.1, the source moves half the step, 0.05,
    // while the destination below gets all 0.1. The cap at 1 matters when the tolerance ends the
    // fade slightly early; the test for progress avoids dividing by zero.
    const double sourceSeconds =
        ends && progress > 0.0 ? seconds * std::min(remaining / progress, 1.0) : seconds;
    const AnimatorController::State& from = layer.states[static_cast<std::size_t>(f.source.state)];
    Move(f.source, from, sourceSeconds);
    CollectEvents(f.source, from, passed);
    f.elapsed += progress;
    if (ends) {
        fading = false;
    }
    // Runs after the source, so in `passed` the old state's events precede the new state's.
    AdvanceCurrent(layer, seconds, passed);
}

// Appends copies of the events inside the clock's last window, in stored order when playing
// forwards and reversed when playing backwards. Entries already in `passed` stay.
void AnimatorLayerPlayback::CollectEvents(const Clock& clock, const AnimatorController::State& state,
                                          std::vector<AnimationEvent>& passed) {
    const AnimationClip* clip = state.clip.Get();
    if (clip == nullptr || clip->events().empty()) {
        return;
    }
    const auto& events = clip->events();
    const double windowFrom = clock.windowFrom;
    const double windowTo = clock.windowTo;
    const bool windowIncludesStart = clock.windowIncludesStart;
    const bool forward = windowTo >= windowFrom;
    if (!state.loop) {
        if (forward) {
            for (const AnimationEvent& e : events) {
                if (InWindow(e.time, windowFrom, windowTo, windowIncludesStart)) {
                    passed.push_back(e);
                }
            }
        } else {
            for (auto it = events.rbegin(); it != events.rend(); ++it) {
                if (InWindow(it->time, windowFrom, windowTo, windowIncludesStart)) {
                    passed.push_back(*it);
                }
            }
        }
        return;
    }
    // Looping: the events of every pass the window touches, pass by pass.
    const double length = state.length;
    // floor, not a bare cast, so that negative times fall in pass -1 rather than 0. With length 2
    // and a window from 3.5 to 4.5, passes 1 and 2 are searched: an event at 1.75 fires at 3.75
    // and one at 0.25 at 4.25.
    const auto firstPass = static_cast<long long>(std::floor(windowFrom / length));
    const auto lastPass = static_cast<long long>(std::floor(windowTo / length));
    if (forward) {
        // A very long step is cut to its last passes, kMaxPassesPerAdvance plus the final one,
        // which bounds the work; events of earlier passes are dropped.
        for (long long pass = std::max(firstPass, lastPass - kMaxPassesPerAdvance); pass <= lastPass;
             ++pass) {
            for (const AnimationEvent& e : events) {
                if (InWindow(static_cast<double>(pass) * length + e.time, windowFrom, windowTo,
                             windowIncludesStart)) {
                    passed.push_back(e);
                }
            }
        }
    } else {
        // The same limit in the other direction: passes count down, and those nearest the end of
        // the step are kept.
        for (long long pass = std::min(firstPass, lastPass + kMaxPassesPerAdvance); pass >= lastPass;
             --pass) {
            for (auto it = events.rbegin(); it != events.rend(); ++it) {
                if (InWindow(static_cast<double>(pass) * length + it->time, windowFrom, windowTo,
                             windowIncludesStart)) {
                    passed.push_back(*it);
                }
            }
        }
    }
}

// fmod keeps the sign of the time, so -0.5 in a 2 second loop gives -0.5 and is lifted to 1.5. A
// loop at exactly its length samples 0, whereas a state that does not loop stays at its end.
float AnimatorLayerPlayback::SampleTimeOf(const AnimatorController::Layer& layer, const Clock& clock) {
    if (clock.state < 0) {
        return 0.0f;
    }
    const AnimatorController::State& state = layer.states[static_cast<std::size_t>(clock.state)];
    const double length = state.length;
    if (state.loop) {
        double t = std::fmod(clock.time, length);
        if (t < 0.0) {
            t += length;
        }
        return static_cast<float>(t);
    }
    return static_cast<float>(std::clamp(clock.time, 0.0, length));
}

// The share of the new state: 0.1 seconds into a fade of 0.4 gives 0.25. Without a fade it is 1,
// and `fade`, which may be null, is not touched. The division is sound because a fade starts only
// with a duration above 0.
float AnimatorLayerPlayback::FadeWeight() const {
    if (!fading) {
        return 1.0f;
    }
    return static_cast<float>(std::clamp(fade->elapsed / fade->duration, 0.0, 1.0));
}

AnimatorStateInfo AnimatorLayerPlayback::Info(const AnimatorController::Layer& layer) const {
    AnimatorStateInfo info;
    if (current.state < 0) {
        return info;
    }
    const AnimatorController::State& state = layer.states[static_cast<std::size_t>(current.state)];
    info.name = state.name;
    info.fullPath = state.fullPath;
    info.shortNameHash = state.shortNameHash;
    info.fullPathHash = state.fullPathHash;
    // Not wrapped: 5 seconds into a 2 second loop reads 2.5, two full passes and half of the
    // third.
    info.normalizedTime = static_cast<float>(current.time / state.length);
    info.length = state.length;
    info.speed = state.speed;
    info.loop = state.loop;
    return info;
}

} // namespace engine
