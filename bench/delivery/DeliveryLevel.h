// The delivery level the benchmarks play: the truck (raycast vehicle, loading area with a counter),
// the player on foot with its detectors, dispatcher and hands, 30 parcels (6 on the bed, 24 on the
// ground, PickUp each), an objective marker, a stop zone and a brake zone. bench_delivery and
// bench_delivery_scene build it the same way; bench/delivery/godot/Main.gd builds its twin.
#pragma once

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/delivery/CounterObjective.h"
#include "game/delivery/DetectObject.h"
#include "game/delivery/DetectRamp.h"
#include "game/delivery/Detection.h"
#include "game/delivery/IKControl.h"
#include "game/delivery/ObjectiveComplete.h"
#include "game/delivery/PickUp.h"
#include "game/delivery/StopVehicle.h"
#include "platform/vehicle/BrakeZone.h"
#include "platform/vehicle/CharacterMotor.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleEnterExit.h"

namespace deliverylevel {

using engine::GameObject;

// Makes one box collider object. SetPosition takes world coordinates even under a parent, since it
// runs after parenting: PickDetector at x = -20 under the player at x = -20 ends up at local x =
// 0. Without a parent the object is a root. No body is added here, so callers that need one add it
// to the returned object.
inline GameObject* Solid(const std::string& name, const glm::vec3& at, const glm::vec3& size,
                         GameObject* parent = nullptr, bool trigger = false) {
    GameObject* go = GameObject::Create(name, parent != nullptr ? &parent->transform() : nullptr);
    go->transform().SetPosition(at);
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return go;
}

// The root's centre is raised 0.3, so the chassis box spans y 0.85 to 1.45 in the world. The child
// boxes below are given in world coordinates against that: the rails start at y 1.45 on the
// chassis top, and run from z -3.3 to the back of the cab at z 1.7.
inline GameObject* BuildTruck() {
    GameObject* truck = GameObject::Create("Truck");
    truck->tag = "Vehicle";
    truck->transform().SetPosition({0, 0.3f, 0});
    auto* chassis = truck->AddComponent<engine::BoxCollider>();
    chassis->center = {0, 0.85f, 0};
    chassis->size = {2.4f, 0.6f, 6.6f};
    truck->AddComponent<engine::Rigidbody>()->mass = 1500.0f;
    Solid("Cab", {0, 2.1f, 2.5f}, {2.4f, 1.4f, 1.6f}, truck);
    Solid("RailLeft", {-1.15f, 1.75f, -0.8f}, {0.1f, 0.6f, 5.0f}, truck);
    Solid("RailRight", {1.15f, 1.75f, -0.8f}, {0.1f, 0.6f, 5.0f}, truck);
    Solid("Tailgate", {0, 1.75f, -3.25f}, {2.4f, 0.6f, 0.1f}, truck);
    // A trigger, so parcels pass into it and are not held up by it. It spans y 1.4 to 1.8, which
    // overlaps the bed parcels that start with their undersides at 1.55.
    GameObject* area = Solid("LoadingArea", {0, 1.6f, -1.0f}, {2.2f, 0.4f, 4.0f}, truck, true);
    area->AddComponent<CounterObjective>()->Objects = 99;
    truck->AddComponent<platform::VehicleController>();
    return truck;
}

// Builds the walker with everything that hangs from it. The hand points use local positions
// through the lambda, while the two detectors go through Solid and so carry the player's own x of
// -20.
inline GameObject* BuildPlayer() {
    GameObject* boy = GameObject::Create("Delivery_Boy");
    boy->tag = "Player";
    boy->transform().SetPosition({-20, 0, 0});
    auto* box = boy->AddComponent<engine::BoxCollider>();
    box->center = {0, 0.85f, 0};
    box->size = {0.6f, 1.7f, 0.6f};
    auto* body = boy->AddComponent<engine::Rigidbody>();
    body->mass = 70.0f;
    // Yaw stays free so the walker can turn, while pitch and roll are locked so that contacts
    // cannot tip it over.
    body->constraints =
        engine::RigidbodyConstraints::FreezeRotationX | engine::RigidbodyConstraints::FreezeRotationZ;
    boy->AddComponent<platform::CharacterMotor>();
    // The benchmarks seat the player by calling Enter on the truck's VehicleController themselves.
    boy->AddComponent<platform::VehicleEnterExit>()->canEnterVehicle = false;
    auto* ik = boy->AddComponent<IKControl>();
    const auto point = [boy](const char* name, glm::vec3 local) {
        GameObject* go = GameObject::Create(name, &boy->transform());
        go->transform().localPosition = local;
        return engine::Ref<engine::Transform>(&go->transform());
    };
    // Each hand target starts on its rest point, so target and rest coincide at the start; the
    // dest points lie 0.5 further forward and 0.1 higher.
    ik->leftHandObj = point("LeftTarget", {-0.3f, 1.0f, 0.1f});
    ik->rightHandObj = point("RightTarget", {0.3f, 1.0f, 0.1f});
    ik->RestL = point("RestL", {-0.3f, 1.0f, 0.1f});
    ik->RestR = point("RestR", {0.3f, 1.0f, 0.1f});
    ik->destL = point("DestL", {-0.25f, 1.1f, 0.6f});
    ik->destR = point("DestR", {0.25f, 1.1f, 0.6f});
    ik->Activate = true;
    point("Destination", {0, 1.1f, 0.7f});
    // Both detectors share one box, 0.8 ahead of the player: z 0.3 to 1.3, starting exactly at the
    // front face of the player's own collider.
    GameObject* pick = Solid("PickDetector", {-20, 0.9f, 0.8f}, {1, 1, 1}, boy, true);
    pick->AddComponent<DetectObject>()->Player = engine::Ref<GameObject>(boy);
    GameObject* ramp = Solid("RampDetector", {-20, 0.9f, 0.8f}, {1, 1, 1}, boy, true);
    ramp->AddComponent<DetectRamp>();
    // Added last because it refers to both detectors, which must exist by then.
    auto* dispatch = boy->AddComponent<Detection>();
    dispatch->Object = engine::Ref<GameObject>(pick);
    dispatch->Ramp = engine::Ref<GameObject>(ramp);
    return boy;
}

// The parcels and the level's triggers; `parcels` receives each parcel's body when given.
inline void BuildLevelProps(std::vector<engine::Rigidbody*>* parcels = nullptr) {
    for (int i = 0; i < 30; ++i) {
        // The first six form two rows of three on the bed: i = 4 gives x 0, z -2. The rest keep
        // their index in a grid of twelve columns, so the first ground row is half filled: i = 6
        // gives x -18, z 12, and i = 29 gives x -20, z 16. Ground parcels start 0.05 above a floor
        // at y 0, bed parcels 0.1 above the chassis.
        const glm::vec3 at = i < 6 ? glm::vec3(-0.6f + 0.6f * static_cast<float>(i % 3), 1.8f,
                                               -1.0f - static_cast<float>(i / 3))
                                   : glm::vec3(-30.0f + 2.0f * static_cast<float>(i % 12), 0.3f,
                                               12.0f + 2.0f * static_cast<float>(i / 12));
        GameObject* parcel = Solid("Parcel" + std::to_string(i), at, {0.5f, 0.5f, 0.5f});
        auto* body = parcel->AddComponent<engine::Rigidbody>();
        body->mass = 5.0f;
        if (parcels != nullptr) {
            // Pushed in index order; the pointers do not own the bodies, which belong to their
            // parcels.
            parcels->push_back(body);
        }
        parcel->AddComponent<PickUp>();
    }
    Solid("Marker", {40, 1, 40}, {3, 2, 3}, nullptr, true)->AddComponent<ObjectiveComplete>()->isVehicle =
        true;
    Solid("Stop", {-40, 1, 40}, {6, 3, 6}, nullptr, true)->AddComponent<StopVehicle>();
    Solid("Slow", {0, 1, 60}, {20, 3, 20}, nullptr, true)->AddComponent<platform::BrakeZone>();
}

} // namespace deliverylevel
