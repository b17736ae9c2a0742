/*
 * Attaches this object to a named anchor in the scene, once: Start makes the first try and
 * OnEnable repeats it while `attached` is false. In the vehicle case it also sizes the loading
 * area from the anchor's truck id and moves the marker to the arrow position.
 */
#include "game/delivery/MakeChild.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "game/delivery/DeliveryTags.h"
#include "game/delivery/TruckIdGenerator.h"

ENGINE_REGISTER_COMPONENT(MakeChild)

glm::vec3 MakeChild::AreaSize(int truckId) {
    // Truck 3, for example, gets an area of 0.55 by 0.90; ids other than 2, 3 and 4 get the 0.40
    // square.
    switch (truckId) {
    case 2:
        return {0.65f, 0.01f, 0.95f};
    case 3:
        return {0.55f, 0.01f, 0.90f};
    case 4:
        return {0.50f, 0.01f, 0.85f};
    default:
        return {0.40f, 0.01f, 0.40f};
    }
}

void MakeChild::Start() {
    started = true;
    Attach();
}

void MakeChild::OnEnable() {
    // The first try belongs to Start; later enables retry an anchor that was missing.
    if (started && !attached) {
        Attach();
    }
}

void MakeChild::Attach() {
    if (attached || (!isPlayer && !isVehicle)) {
        return;
    }
    // With both flags set, the player case wins.
    const bool player = isPlayer;
    objectivePosition = engine::Ref<engine::GameObject>(engine::GameObject::Find(
        player ? delivery::kPlayerObjectivePosition : delivery::kVehicleObjectivePosition));
    engine::GameObject* anchor = objectivePosition.Get();
    if (!player) {
        arrowPosition = engine::Ref<engine::GameObject>(engine::GameObject::Find(delivery::kArrowPosition));
    }
    if (anchor == nullptr) {
        engine::Debug::Log("Player Objective Position Not Found");
        // Leaves `attached` false, which is what allows a later enable to try again.
        return;
    }
    if (!player) {
        if (auto* box = GetComponent<engine::BoxCollider>()) {
            box->center = {0.0f, 0.0f, 0.0f};
            if (auto* id = anchor->GetComponent<TruckIdGenerator>()) {
                box->size = AreaSize(id->TruckID);
            } else {
                engine::Debug::LogWarning("MakeChild on '" + gameObject().name + "': '" + anchor->name +
                                          "' has no TruckIdGenerator; the loading area keeps its size");
            }
        } else {
            engine::Debug::LogWarning("MakeChild on '" + gameObject().name + "': no BoxCollider to size");
        }
    }
    // Takes the anchor's pose before becoming its child, so it starts on the anchor and then moves
    // with it.
    transform().SetPositionAndRotation(anchor->transform().position(), anchor->transform().rotation());
    transform().SetParent(&anchor->transform(), true);
    attached = true;
    // The arrow and the marker are optional: without either, the attachment still stands.
    if (!player && arrowPosition && marker) {
        marker->transform().SetPosition(arrowPosition->transform().position());
    }
}
