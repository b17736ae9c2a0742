// IKControl: the hands of the player character. While `Activate` is set the hand targets travel to
// the carrying points (destL, destR) at `speed`; otherwise back to rest (RestL, RestR) at speed + 0.5.
// In the animator's IK pass the hand goals follow the targets with full weight, until both targets
// are back at rest.
#pragma once

#include "engine/animation/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class IKControl final : public engine::Behaviour {
public:
    float speed = 1.0f;
    engine::Ref<engine::Transform> rightHandObj;
    engine::Ref<engine::Transform> leftHandObj;
    engine::Ref<engine::Transform> destL;
    engine::Ref<engine::Transform> destR;
    engine::Ref<engine::Transform> RestL;
    engine::Ref<engine::Transform> RestR;
    bool Activate = false;

    template <class V> void Reflect(V& v) {
        v.Field("speed", speed);
        v.Field("rightHandObj", rightHandObj);
        v.Field("leftHandObj", leftHandObj);
        v.Field("destL", destL);
        v.Field("destR", destR);
        v.Field("RestL", RestL);
        v.Field("RestR", RestR);
        v.Field("Activate", Activate);
    }

    bool IkActive() const { return ikActive; }
    void PickObject();
    void DropObject();

protected:
    void Start() override;
    void FixedUpdate() override;
    void OnAnimatorIK(int layer) override;

    engine::Ref<engine::Animator> animator;

private:
    bool ikActive = false;
};
