// An object with an animator and an event probe, on the test content's controllers.
#pragma once

#include <string>

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/GameObject.h"
#include "engine/data/Resources.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/animation/AnimationTestSupport.h"

namespace animtest {

// Asset paths such as "AnimTest/Test" resolve under this content root. Frame lengths like 0.25 and
// 1/16 are exact in binary, so whole frames add up to clip times without rounding.
inline engine::testkit::TestWorld::Options Content(double frameSeconds = 1.0 / 60.0) {
    engine::testkit::TestWorld::Options options;
    options.contentRoot = engine::testkit::SourcePath("tests/engine/animation/content");
    options.frameSeconds = frameSeconds;
    return options;
}

// Plain, non-owning pointers into the current world: they dangle once the object is destroyed or
// the world ends.
struct Rig {
    engine::GameObject* object = nullptr;
    EventProbe* probe = nullptr;
    engine::Animator* animator = nullptr;

    // The state the base layer plays.
    std::string State() const { return animator->GetCurrentAnimatorStateInfo(0).name; }
    float Normalized() const { return animator->GetCurrentAnimatorStateInfo(0).normalizedTime; }
};

// Needs a live TestWorld built from Content, since it creates an object and loads a controller. A
// test may assign another controller before stepping.
inline Rig MakeRig(const std::string& controllerPath = "AnimTest/Test", const std::string& name = "Rig") {
    Rig rig;
    rig.object = engine::GameObject::Create(name);
    rig.probe = rig.object->AddComponent<EventProbe>();
    // Labels the logged calls, so a test with several rigs can tell who received what.
    rig.probe->Label = name;
    rig.animator = rig.object->AddComponent<engine::Animator>();
    rig.animator->controller = engine::Resources::Load<engine::AnimatorController>(controllerPath);
    return rig;
}

} // namespace animtest
