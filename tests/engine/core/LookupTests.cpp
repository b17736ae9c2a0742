/*
 * Checks lookups by name, path, component and type on small trees built in code, and the
 * arithmetic of reparenting and rotating. No test steps a frame: results are read right after the
 * calls, so a change to activity, parent, sibling order or rotation has to show at once.
 */
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/core/CoreTestSupport.h"

using namespace engine;
using coretest::Recorder;

namespace {
// A null parent makes a root object.
Recorder* Make(const char* name, Transform* parent, const char* label) {
    GameObject* go = GameObject::Create(name, parent);
    auto* r = go->AddComponent<Recorder>();
    r->Label = label;
    return r;
}
} // namespace

TEST(Lookups, ChildrenDepthFirstInHierarchyOrderActiveOnlyUnlessAsked) {
    testkit::TestWorld t;
    Recorder* root = Make("Root", nullptr, "root");
    Recorder* a = Make("A", &root->transform(), "a");
    Make("A1", &a->transform(), "a1");
    Recorder* b = Make("B", &root->transform(), "b");
    // B is switched off before B1 is created below it, so B1 is inactive through its parent alone.
    b->gameObject().SetActive(false);
    Make("B1", &b->transform(), "b1");
    auto labels = [](const std::vector<Recorder*>& list) {
        std::vector<std::string> out;
        for (auto* r : list) {
            out.push_back(r->Label);
        }
        return out;
    };
    EXPECT_EQ(labels(root->gameObject().GetComponentsInChildren<Recorder>()),
              (std::vector<std::string>{"root", "a", "a1"}));
    EXPECT_EQ(labels(root->gameObject().GetComponentsInChildren<Recorder>(true)),
              (std::vector<std::string>{"root", "a", "a1", "b", "b1"}));
    // The search begins at the object itself, so it gives a and not a1; the search through parents
    // on the next line does the same.
    EXPECT_EQ(a->gameObject().GetComponentInChildren<Recorder>(), a);
    EXPECT_EQ(GameObject::Find("A1")->GetComponentInParent<Recorder>()->Label, "a1");
    EXPECT_EQ(GameObject::Find("Root/A/A1"), &GameObject::Find("A1")->transform().gameObject());
    EXPECT_EQ(GameObject::Find("Root/B/B1"), nullptr) << "under an inactive parent";
    EXPECT_EQ(GameObject::Find("/A"), nullptr) << "a leading slash asks for a root";
    EXPECT_EQ(FindObjectsOfType<Recorder>().size(), 3u);
    EXPECT_EQ(FindObjectsOfType<Recorder>(true).size(), 5u);
    // Sibling positions count inactive children too, so B moves ahead of A.
    b->transform().SetSiblingIndex(0);
    EXPECT_EQ(root->transform().GetChild(0), &b->transform());
}

TEST(Lookups, SetParentKeepsTheWorldPoseWhenAsked) {
    testkit::TestWorld t;
    GameObject* parent = GameObject::Create("P");
    parent->transform().localPosition = {1.0f, 2.0f, 3.0f};
    parent->transform().SetEulerAngles({0.0f, 90.0f, 0.0f});
    parent->transform().localScale = {2.0f, 2.0f, 2.0f};
    GameObject* child = GameObject::Create("C");
    child->transform().localPosition = {5.0f, 0.0f, 0.0f};
    child->transform().SetParent(&parent->transform());
    // The default SetParent rewrites the local values to hold the world pose. The offset from the
    // parent is (4, -2, -3); undoing the 90 degree turn gives (3, -2, 4), and halving for the
    // scale gives a local position of (1.5, -1, 2). The local scale becomes 0.5, hence a world
    // scale of 1.
    const glm::vec3 world = child->transform().position();
    EXPECT_NEAR(world.x, 5.0f, 1e-4f);
    EXPECT_NEAR(world.z, 0.0f, 1e-4f);
    EXPECT_NEAR(child->transform().lossyScale().x, 1.0f, 1e-4f);
    // With false, the local (1.5, -1, 2) stays as it is and, without a parent, becomes the world
    // position.
    child->transform().SetParent(nullptr, false);
    EXPECT_NE(child->transform().position(), world) << "local values kept, so the world pose moves";
}

TEST(Lookups, RotateTurnsAboutTheLocalOrTheWorldAxisAndStaysUnitLength) {
    testkit::TestWorld t;
    GameObject* parent = GameObject::Create("P");
    parent->transform().SetEulerAngles({0.0f, 0.0f, 90.0f}); // the child's local y is the world's -x
    GameObject* child = GameObject::Create("C", &parent->transform());
    Transform& c = child->transform();

    c.Rotate({0.0f, 2.0f, 0.0f}, 90.0f); // a long axis counts as its direction
    // The length of the difference checks all three components at once.
    EXPECT_NEAR(glm::length(c.forward() - glm::vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-5f)
        << "about its own y, the world's -x: forward turns from +z to +y";

    // glm takes w first, so this is the identity; it clears the previous turn before the next
    // case.
    c.localRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    c.Rotate({0.0f, 1.0f, 0.0f}, 90.0f, Space::World);
    EXPECT_NEAR(glm::length(c.forward() - glm::vec3(1.0f, 0.0f, 0.0f)), 0.0f, 1e-5f)
        << "about the world's y: forward turns from +z to +x";

    // Many small turns add up to the whole angle and keep the rotation a unit quaternion.
    c.localRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // 36000 turns of 0.0125 degrees make 450, a full circle plus 90. Rounding errors in so many
    // products would pull the length away from 1 if the rotation weren't kept normalised.
    for (int i = 0; i < 36000; ++i) {
        c.Rotate({0.0f, 1.0f, 0.0f}, 0.0125f);
    }
    EXPECT_NEAR(glm::length(c.localRotation), 1.0f, 1e-6f);
    const glm::quat expected = glm::angleAxis(glm::radians(450.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // A quaternion and its negative are the same rotation, and going past a full circle can flip
    // the sign, so the absolute value of the dot product is compared.
    EXPECT_NEAR(std::abs(glm::dot(c.localRotation, expected)), 1.0f, 1e-4f);
}
