#include "engine/animation/AnimatorLayerPlayback.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool InWindow(double t, double from, double to, bool includeStart) {
    if (to >= from) {
        return (includeStart ? t >= from : t > from) && t <= to;
    }
    return t >= to && (includeStart ? t <= from : t < from); // playing backwards
}

} // namespace

void AnimatorLayerPlayback::Enter(const AnimatorController::Layer& layer, int index, float normalizedTime) {
    stateIndex = index;
    const double length = index >= 0 ? layer.states[static_cast<std::size_t>(index)].length : 1.0;
    stateTime = static_cast<double>(normalizedTime) * length;
    windowFrom = windowTo = stateTime;
    windowIncludesStart = true;
    entered = true;
    ++enterCount;
}

bool AnimatorLayerPlayback::ExitTimeReached(const AnimatorController::State& state, float exitTime) const {
    const double length = state.length;
    const double from = windowFrom / length;
    const double to = windowTo / length;
    if (!state.loop || exitTime >= 1.0f) {
        return to >= exitTime;
    }
    // A looping state leaves at the exit time of whichever pass the last advance went over.
    double k = std::ceil(from - exitTime);
    if (!windowIncludesStart && k + exitTime <= from) {
        k += 1.0;
    }
    return k + exitTime <= to;
}

bool AnimatorLayerPlayback::EvaluateTransitions(const AnimatorController::Layer& layer,
                                                AnimatorParameters& parameters) {
    if (stateIndex < 0) {
        return false;
    }
    const AnimatorController::Transition* taken = nullptr;
    for (const AnimatorController::Transition& t : layer.anyStateTransitions) {
        if ((t.canTransitionToSelf || t.destination != stateIndex) && parameters.HoldsAll(t)) {
            taken = &t;
            break;
        }
    }
    if (taken == nullptr) {
        const AnimatorController::State& current = layer.states[static_cast<std::size_t>(stateIndex)];
        for (const AnimatorController::Transition& t : current.transitions) {
            if ((!t.hasExitTime || ExitTimeReached(current, t.exitTime)) && parameters.HoldsAll(t)) {
                taken = &t;
                break;
            }
        }
    }
    if (taken == nullptr) {
        return false;
    }
    parameters.ConsumeTriggers(*taken);
    Enter(layer, taken->destination, taken->offset);
    return true;
}

void AnimatorLayerPlayback::Advance(const AnimatorController::Layer& layer, double seconds,
                                    std::vector<AnimationEvent>& passed) {
    if (stateIndex < 0) {
        return;
    }
    const AnimatorController::State& state = layer.states[static_cast<std::size_t>(stateIndex)];
    double to = stateTime + seconds * static_cast<double>(state.speed);
    if (!state.loop) {
        to = std::max(to, 0.0); // backwards play stops at the start
    }
    windowFrom = stateTime;
    windowTo = to;
    windowIncludesStart = entered;
    entered = false;
    stateTime = to;
    CollectEvents(state, passed);
}

void AnimatorLayerPlayback::CollectEvents(const AnimatorController::State& state,
                                          std::vector<AnimationEvent>& passed) const {
    const AnimationClip* clip = state.clip.Get();
    if (clip == nullptr || clip->events().empty()) {
        return;
    }
    const auto& events = clip->events();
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
    const auto firstPass = static_cast<long long>(std::floor(windowFrom / length));
    const auto lastPass = static_cast<long long>(std::floor(windowTo / length));
    if (forward) {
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

float AnimatorLayerPlayback::SampleTime(const AnimatorController::Layer& layer) const {
    if (stateIndex < 0) {
        return 0.0f;
    }
    const AnimatorController::State& state = layer.states[static_cast<std::size_t>(stateIndex)];
    const double length = state.length;
    if (state.loop) {
        double t = std::fmod(stateTime, length);
        if (t < 0.0) {
            t += length;
        }
        return static_cast<float>(t);
    }
    return static_cast<float>(std::clamp(stateTime, 0.0, length));
}

AnimatorStateInfo AnimatorLayerPlayback::Info(const AnimatorController::Layer& layer) const {
    AnimatorStateInfo info;
    if (stateIndex < 0) {
        return info;
    }
    const AnimatorController::State& state = layer.states[static_cast<std::size_t>(stateIndex)];
    info.name = state.name;
    info.fullPath = state.fullPath;
    info.shortNameHash = state.shortNameHash;
    info.fullPathHash = state.fullPathHash;
    info.normalizedTime = static_cast<float>(stateTime / state.length);
    info.length = state.length;
    info.speed = state.speed;
    info.loop = state.loop;
    return info;
}

} // namespace engine
