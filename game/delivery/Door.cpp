/*
 * A player entering the trigger sets `Open`, and no handler here clears it again. Start tags the
 * object as a door and forces the flag to false, whatever value was loaded for it.
 */
#include "game/delivery/Door.h"

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "game/delivery/DeliveryTags.h"

ENGINE_REGISTER_COMPONENT(Door)

void Door::Start() {
    gameObject().tag = delivery::kDoorTag;
    anim = engine::Ref<engine::Animator>(GetComponent<engine::Animator>());
    if (auto* col = GetComponent<engine::BoxCollider>()) {
        col->isTrigger = true;
    }
    Open = false;
}

void Door::Update() {
    if (anim) {
        anim->SetBool("Open", Open);
    }
}

void Door::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().tag != delivery::kPlayerTag) {
        return;
    }
    Open = true;
    // Sets the animator at once instead of waiting for the next Update.
    if (anim) {
        anim->SetBool("Open", true);
    }
}
