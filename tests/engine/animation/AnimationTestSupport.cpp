/*
 * Implements the recording side of the animation tests: receivers append a Call to a log shared by
 * all probes in the world, and CallsOf filters it. EventProbe funnels its handlers through Note,
 * which samples the animator and the watched colour at the moment of the call. HandReacher instead
 * drives the right hand during the IK pass and keeps its own list of layers. The registrations at
 * the end make these components known to the engine by name.
 */
#include "tests/engine/animation/AnimationTestSupport.h"

#include "engine/animation/AnimatedPropertyTable.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/ComponentRegistry.h"

namespace animtest {

// Returns copies in call order. The match is exact and includes any argument, so "Value:7" finds
// calls that "Value" does not.
std::vector<Call> CallsOf(const std::string& method) {
    std::vector<Call> found;
    for (const Call& c : calls.Get()) {
        if (c.method == method) {
            found.push_back(c);
        }
    }
    return found;
}

void EventProbe::Note(const std::string& method) {
    // Leaves watched at its default of -1, which marks a call made with no watched target.
    Call call{Label, method, {}, 0.0f, engine::Time::frameCount()};
    // Without an animator on the same object, the call is still logged, with an empty state and
    // time 0.
    if (auto* animator = GetComponent<engine::Animator>()) {
        const engine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
        call.state = info.name;
        call.normalizedTime = info.normalizedTime;
    }
    // An unset or destroyed target yields null here and is skipped.
    if (SlowTarget* watched = Watch.Get()) {
        call.watched = watched->color.a;
    }
    calls.Get().push_back(call);
}

void EventProbe::KillObject() {
    // Logged first, because Note reads this component's members and its object, which may not
    // survive the next step.
    Note("KillObject");
    if (KillNow) {
        engine::Object::DestroyImmediate(&gameObject()); // `this` is gone after this line
    } else {
        engine::Object::Destroy(&gameObject());
    }
}

void OtherProbe::Ping() {
    // Uses a fixed label and records no animator state, so tests can compare only its label,
    // method and frame.
    calls.Get().push_back(Call{"other", "Ping", {}, 0.0f, engine::Time::frameCount()});
}

// Logs the layer on every call, then sets full position weight but half rotation weight, so a test
// can tell the two apart. It needs an Animator on the same object, as the pointer is used
// directly.
void HandReacher::OnAnimatorIK(int layer) {
    layers.push_back(layer);
    auto* animator = GetComponent<engine::Animator>();
    animator->SetIKPositionWeight(engine::AvatarIKGoal::RightHand, 1.0f);
    animator->SetIKRotationWeight(engine::AvatarIKGoal::RightHand, 0.5f);
    animator->SetIKPosition(engine::AvatarIKGoal::RightHand, target);
    animator->SetIKRotation(engine::AvatarIKGoal::RightHand, turn);
}

} // namespace animtest

// The quoted names drop the namespace and are the ones clips and warnings use, as in
// "SlowTarget.count". FastTarget is the only one also registered for animated properties.
ENGINE_REGISTER_COMPONENT_AS(animtest::EventProbe, "EventProbe")
ENGINE_REGISTER_COMPONENT_AS(animtest::OtherProbe, "OtherProbe")
ENGINE_REGISTER_COMPONENT_AS(animtest::FastTarget, "FastTarget")
ENGINE_REGISTER_COMPONENT_AS(animtest::WideTarget, "WideTarget")
ENGINE_REGISTER_COMPONENT_AS(animtest::SlowTarget, "SlowTarget")
ENGINE_REGISTER_COMPONENT_AS(animtest::HandReacher, "HandReacher")
ENGINE_REGISTER_ANIMATED_PROPERTIES(animtest::FastTarget)
