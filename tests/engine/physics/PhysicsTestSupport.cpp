/*
 * Builds the boxes and bodies of the physics tests and keeps a journal of trigger messages. Boxes
 * made by MakeBox, and so by MakeBody, carry a TriggerLog that appends to the one shared journal,
 * from which tests read the order of events across objects.
 */
#include "tests/engine/physics/PhysicsTestSupport.h"

namespace physicstest {

// Returns a copy, so a list taken earlier does not change when more messages arrive.
std::vector<std::string> Events() {
    return journal.Get();
}

void ClearEvents() {
    journal.Get().clear();
}

void TriggerLog::OnTriggerEnter(engine::Collider& other) {
    journal.Get().push_back(gameObject().name + ":Enter:" + other.gameObject().name);
}

void TriggerLog::OnTriggerExit(engine::Collider& other) {
    journal.Get().push_back(gameObject().name + ":Exit:" + other.gameObject().name);
}

engine::testkit::TestWorld::Options OneStepPerFrame() {
    engine::testkit::TestWorld::Options options;
    options.frameSeconds = 0.02;
    options.contentRoot = engine::testkit::SourcePath("tests/engine/physics/content");
    return options;
}

engine::GameObject* MakeBox(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                            bool trigger, engine::Transform* parent) {
    engine::GameObject* go = engine::GameObject::Create(name, parent);
    // Set after parenting and in world space, so callers give world positions for children too.
    go->transform().SetPosition(position);
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    go->AddComponent<TriggerLog>();
    return go;
}

engine::Rigidbody* MakeBody(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                            bool kinematic) {
    // Not a trigger and without a parent; the body joins a collider that already exists.
    engine::GameObject* go = MakeBox(name, position, size);
    auto* body = go->AddComponent<engine::Rigidbody>();
    body->isKinematic = kinematic;
    return body;
}

} // namespace physicstest
