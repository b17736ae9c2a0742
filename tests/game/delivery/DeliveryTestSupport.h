// A world for the delivery mechanics: one fixed step per frame, a loaded scene, and a game
// controller that records the objective reports the session object forwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/IGameController.h"
#include "tests/game/support/GameTestSupport.h"

namespace deliverytest {

class RecordingController final : public engine::Behaviour, public IGameController {
public:
    std::vector<int> levelChecks;
    void CheckLevelStatus(int reasonIndex) override { levelChecks.push_back(reasonIndex); }
    void SwitchPlayer(int, bool) override {}
};

class DeliveryWorld {
public:
    DeliveryWorld();
    engine::testkit::TestWorld& t() { return *world; }
    // Objective reports that reached the controller.
    std::size_t Completions() const { return controller->levelChecks.size(); }
    // Plain information lines of the engine log.
    std::vector<std::string> InfoLines() const;
    bool Logged(const std::string& line) const;
    std::size_t Warnings() const;

    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> world;
    RecordingController* controller = nullptr;
};

// A box collider object at `position`; `trigger` makes it a trigger volume.
engine::GameObject* Box(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                        bool trigger = false, const std::string& tag = "Untagged");
// A carriable parcel (Rigidbody, BoxCollider, PickUp) resting nowhere (gravity off).
engine::GameObject* Parcel(const std::string& name, const glm::vec3& position);

} // namespace deliverytest
