/*
 * Open and Close both switch the collider off, record the state in rampOpen, pass it to the
 * animator and start a delayed coroutine that switches the collider back on. ShowIncline reads
 * rampOpen after its wait, not when it was started, so the latest call decides what is shown.
 */
#include "game/delivery/Ramp.h"

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "game/delivery/DeliveryTags.h"

ENGINE_REGISTER_COMPONENT(Ramp)

void Ramp::Start() {
    gameObject().tag = delivery::kRampTag;
    anim = engine::Ref<engine::Animator>(GetComponent<engine::Animator>());
    rampOpen = false;
    if (Incline) {
        Incline->SetActive(false);
    }
}

void Ramp::SetCollider(bool on) {
    if (auto* box = GetComponent<engine::BoxCollider>()) {
        box->SetEnabled(on);
    }
}

void Ramp::Open() {
    // The delivery boy is moved to PlayerPosition before the ramp starts to open. With no such
    // object in the scene the ramp opens all the same.
    if (PlayerPosition) {
        Player = engine::Ref<engine::GameObject>(engine::GameObject::Find(delivery::kDeliveryBoy));
        if (Player) {
            Player->transform().SetPosition(PlayerPosition->transform().position());
        }
        Player = {};
    }
    SetCollider(false);
    rampOpen = true;
    if (anim) {
        anim->SetBool("Open", true);
    }
    StartCoroutine(EnableCollider());
    if (Incline) {
        StartCoroutine(ShowIncline());
    }
}

void Ramp::Close() {
    SetCollider(false);
    rampOpen = false;
    if (anim) {
        anim->SetBool("Open", false);
    }
    StartCoroutine(EnableCollider());
    if (Incline) {
        Incline->SetActive(false);
    }
}

engine::Coroutine Ramp::EnableCollider() {
    co_await engine::WaitForSeconds(1.0);
    SetCollider(true);
}

engine::Coroutine Ramp::ShowIncline() {
    co_await engine::WaitForSeconds(1.0);
    if (Incline) {
        // If Open runs at 0 s and Close at 0.5 s, this runs at 1 s with rampOpen false and the
        // incline stays hidden.
        Incline->SetActive(rampOpen);
    }
}
