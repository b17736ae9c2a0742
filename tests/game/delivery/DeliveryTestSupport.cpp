/*
 * Builds the world that the delivery tests run in and the boxes and parcels they place there. The
 * constructor prepares a scene, starts a world on it and connects a recording controller to the
 * session object. The log queries then read what that world has logged so far, so a test steps the
 * world first and asks afterwards.
 */
#include "tests/game/delivery/DeliveryTestSupport.h"

#include <algorithm>

#include "engine/data/SceneManager.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/delivery/PickUp.h"
#include "game/foundation/GameManager.h"

namespace deliverytest {

DeliveryWorld::DeliveryWorld() {
    // The scene has to exist before the world is created from these options, because LoadSceneNow
    // asks for it by name.
    content.EmptyScene("Level");
    engine::testkit::TestWorld::Options options = content.Options();
    options.frameSeconds = 0.02; // one fixed step per frame
    world = std::make_unique<engine::testkit::TestWorld>(options);
    engine::SceneManager::LoadSceneNow("Level");
    engine::GameObject* go = engine::GameObject::Create("GameController");
    go->tag = "GameController";
    controller = go->AddComponent<RecordingController>();
    // Runs after the controller object has its tag and component, so that both are in place when
    // the session object connects.
    GameManager::Instance().InitializeGC();
    GameManager::Instance().Objectives = 10;
}

std::vector<std::string> DeliveryWorld::InfoLines() const {
    // Less the session's notes on services of layers this program does not link (the coin store).
    std::vector<std::string> lines = gametest::Lines(world->logs(), engine::LogLevel::Info, "");
    // remove_if only moves the kept lines forward, so erase has to cut off the tail. rfind with
    // position 0 matches a prefix, not text further in.
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.rfind("PersistentServices: ", 0) == 0; }),
        lines.end());
    return lines;
}

bool DeliveryWorld::Logged(const std::string& line) const {
    const std::vector<std::string> lines = InfoLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t DeliveryWorld::Warnings() const {
    return gametest::Lines(world->logs(), engine::LogLevel::Warning, "").size();
}

engine::GameObject* Box(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                        bool trigger, const std::string& tag) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->tag = tag;
    go->transform().SetPosition(position);
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return go;
}

// The body gets its values before PickUp is added, so PickUp does not meet a default mass or drag.
// With gravity off the parcel stays where a test puts it.
engine::GameObject* Parcel(const std::string& name, const glm::vec3& position) {
    engine::GameObject* go = Box(name, position, {0.5f, 0.5f, 0.5f});
    auto* body = go->AddComponent<engine::Rigidbody>();
    body->mass = 3.0f;
    body->drag = 0.4f;
    body->useGravity = false;
    go->AddComponent<PickUp>();
    return go;
}

} // namespace deliverytest
