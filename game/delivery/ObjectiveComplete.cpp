/*
 * Start picks the one tag this marker answers to and prepares the box as its trigger;
 * OnTriggerEnter then compares each entering collider with that tag, tells GameManager and
 * destroys the object. Start has to run first, because an empty tagName rejects every collider.
 */
#include "game/delivery/ObjectiveComplete.h"

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "game/delivery/DeliveryTags.h"
#include "game/foundation/GameManager.h"

ENGINE_REGISTER_COMPONENT(ObjectiveComplete)

void ObjectiveComplete::Start() {
    auto* box = GetComponent<engine::BoxCollider>();
    if (box == nullptr) {
        engine::Debug::LogWarning("ObjectiveComplete on '" + gameObject().name + "': no BoxCollider");
    } else {
        box->isTrigger = true;
        box->center = {0.0f, 0.0f, 0.0f};
    }
    if (isPlayer) {
        tagName = delivery::kPlayerTag;
    } else if (isVehicle) {
        tagName = delivery::kVehicleTag;
        if (box != nullptr) {
            box->size = {22.0f, 0.5f, 15.0f};
        }
    }
}

void ObjectiveComplete::OnTriggerEnter(engine::Collider& other) {
    if (done || tagName.empty() || other.gameObject().tag != tagName) {
        return;
    }
    // Set before the call to GameManager, so another entry arriving before the object is gone
    // stops at the check above.
    done = true;
    GameManager::Instance().ObjectiveComplete();
    engine::Object::Destroy(&gameObject());
}
