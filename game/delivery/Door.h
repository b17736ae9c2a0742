// Door: opens for good when the player walks into its trigger. The animator's "Open" follows the
// `Open` flag every frame; the door's panel (a solid collider the animation swings away) blocks the
// way until then.
#pragma once

#include "engine/animation/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

class Door final : public engine::Behaviour {
public:
    bool Open = false;

    template <class V> void Reflect(V& v) { v.Field("Open", Open); }

protected:
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    engine::Ref<engine::Animator> anim;
};
