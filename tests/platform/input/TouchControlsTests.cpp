// The thumb stick and the truck's pedals: a finger works the same movement axes the keys do, the
// walker moves by the stick as it does by the keys, several fingers work several controls at once,
// and nothing stays held once the fingers are gone.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIFactory.h"
#include "engine/ui/UIInput.h"
#include "platform/input/VirtualInput.h"
#include "platform/input/VirtualJoystick.h"
#include "platform/input/VirtualPedal.h"
#include "platform/vehicle/CharacterMotor.h"

using namespace engine;
using platform::VirtualJoystick;
using platform::VirtualPedal;

namespace {

float H() {
    return Input::GetAxis("Horizontal");
}
float V() {
    return Input::GetAxis("Vertical");
}

GameObject* Widget(const char* name, Transform& parent, glm::vec2 at, glm::vec2 size) {
    GameObject* object = UIFactory::CreateObject(name, &parent);
    RectTransform& r = *object->rectTransform();
    r.anchorMin = r.anchorMax = r.pivot = {0.0f, 0.0f};
    r.anchoredPosition = at;
    r.sizeDelta = size;
    object->AddComponent<Image>();
    return object;
}

// A pixel canvas with the stick (ring x 40..240, y 40..240: centre (140, 140), radius 100), steering
// buttons at x 300..400 (left) and 420..520 (right), brake at x 900..1000 and gas at 1040..1140, all
// from y 40 to 140.
struct Controls {
    testkit::TestWorld t;
    VirtualJoystick* stick = nullptr;
    RectTransform* knob = nullptr;
    VirtualPedal* left = nullptr;
    VirtualPedal* right = nullptr;
    VirtualPedal* brake = nullptr;
    VirtualPedal* gas = nullptr;

    static constexpr glm::vec2 kCentre{140.0f, 140.0f};
    static constexpr glm::vec2 kLeft{350.0f, 90.0f};
    static constexpr glm::vec2 kRight{470.0f, 90.0f};
    static constexpr glm::vec2 kBrake{950.0f, 90.0f};
    static constexpr glm::vec2 kGas{1090.0f, 90.0f};

    explicit Controls(testkit::TestWorld::Options options = {}) : t(options) {
        auto* canvas = UIFactory::CreateObject("Canvas", nullptr)->AddComponent<Canvas>();
        canvas->uiScaleMode = CanvasScaleMode::ConstantPixelSize;
        Transform& root = canvas->transform();
        GameObject* ring = Widget("MoveStick", root, {40.0f, 40.0f}, {200.0f, 200.0f});
        GameObject* k = UIFactory::CreateObject("Knob", &ring->transform());
        knob = k->rectTransform();
        knob->sizeDelta = {80.0f, 80.0f};
        k->AddComponent<Image>()->raycastTarget = false;
        stick = ring->AddComponent<VirtualJoystick>();
        stick->knob = Ref<RectTransform>(knob);
        left = Pedal("SteerLeft", root, {300.0f, 40.0f}, "Horizontal", -1.0f);
        right = Pedal("SteerRight", root, {420.0f, 40.0f}, "Horizontal", 1.0f);
        brake = Pedal("Brake", root, {900.0f, 40.0f}, "Vertical", -1.0f);
        gas = Pedal("Gas", root, {1040.0f, 40.0f}, "Vertical", 1.0f);
        t.Step();
    }

    static VirtualPedal* Pedal(const char* name, Transform& root, glm::vec2 at, const char* axis,
                               float value) {
        auto* pedal = Widget(name, root, at, {100.0f, 100.0f})->AddComponent<VirtualPedal>();
        pedal->axisName = axis;
        pedal->value = value;
        return pedal;
    }
};

} // namespace

TEST(VirtualJoystick, HoldsTheAxesAtTheFingersPlaceInTheRingAndCentresOnRelease) {
    struct Case {
        const char* what;
        glm::vec2 offset; // from the ring's centre, pixels
        glm::vec2 axes;   // horizontal, vertical
        glm::vec2 knob;
    };
    const Case cases[] = {
        {"right edge", {100.0f, 0.0f}, {1.0f, 0.0f}, {100.0f, 0.0f}},
        {"half way up", {0.0f, 50.0f}, {0.0f, 0.5f}, {0.0f, 50.0f}},
        {"down and left", {-60.0f, -80.0f}, {-0.6f, -0.8f}, {-60.0f, -80.0f}},
        {"dragged far out to the right: clamped to the edge", {300.0f, 0.0f}, {1.0f, 0.0f}, {100.0f, 0.0f}},
        {"far out up-right: the edge, on the diagonal",
         {300.0f, 300.0f},
         {0.7071f, 0.7071f},
         {70.71f, 70.71f}},
        {"a resting thumb in the dead zone", {4.0f, 3.0f}, {0.0f, 0.0f}, {4.0f, 3.0f}},
    };
    Controls c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Down at the centre, then the drag.
        UIInput::PointerDown(Controls::kCentre, 1);
        EXPECT_TRUE(c.stick->IsHeld());
        UIInput::PointerMove(Controls::kCentre + k.offset, 1);
        EXPECT_NEAR(H(), k.axes.x, 1e-3f);
        EXPECT_NEAR(V(), k.axes.y, 1e-3f);
        EXPECT_NEAR(c.knob->anchoredPosition.x, k.knob.x, 0.05f);
        EXPECT_NEAR(c.knob->anchoredPosition.y, k.knob.y, 0.05f);
        UIInput::PointerUp(Controls::kCentre + k.offset, 1);
        EXPECT_FALSE(c.stick->IsHeld());
        EXPECT_EQ(H(), 0.0f);
        EXPECT_EQ(V(), 0.0f);
        EXPECT_EQ(c.knob->anchoredPosition, glm::vec2(0.0f)) << "back in the centre";
    }
    // Released, the keys drive the axes again.
    Input::SetKey(KeyCode::W, true);
    EXPECT_EQ(V(), 1.0f);
    Input::SetKey(KeyCode::W, false);
    // A press outside the ring does not catch the stick.
    UIInput::PointerDown({260.0f, 140.0f}, 1);
    UIInput::PointerMove(Controls::kCentre, 1);
    EXPECT_FALSE(c.stick->IsHeld());
    UIInput::PointerUp(Controls::kCentre, 1);
}

TEST(VirtualPedal, PedalsAndSteeringHoldTheTrucksAxesAndAddUp) {
    struct Case {
        const char* what;
        std::vector<glm::vec2> fingers;
        float vertical;
        float horizontal;
    };
    const Case cases[] = {
        {"gas", {Controls::kGas}, 1.0f, 0.0f},
        {"brake / reverse", {Controls::kBrake}, -1.0f, 0.0f},
        {"steer left", {Controls::kLeft}, 0.0f, -1.0f},
        {"gas and steer right together", {Controls::kGas, Controls::kRight}, 1.0f, 1.0f},
        {"left and right cancel", {Controls::kLeft, Controls::kRight}, 0.0f, 0.0f},
        {"brake, steer left and gas: the pedals cancel",
         {Controls::kBrake, Controls::kLeft, Controls::kGas},
         0.0f,
         -1.0f},
    };
    Controls c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        int id = 1;
        for (const glm::vec2& at : k.fingers) {
            UIInput::PointerDown(at, id++);
        }
        EXPECT_EQ(V(), k.vertical);
        EXPECT_EQ(H(), k.horizontal);
        // Sliding off a pedal keeps it held (a thumb drifts); lifting lets it go.
        UIInput::PointerMove({640.0f, 400.0f}, 1);
        EXPECT_EQ(V(), k.vertical);
        id = 1;
        for (const glm::vec2& at : k.fingers) {
            UIInput::PointerUp(at, id++);
        }
        EXPECT_EQ(V(), 0.0f) << "released: the truck coasts as with no key";
        EXPECT_EQ(H(), 0.0f);
    }
    // The truck's panel switched off under a finger lets its pedal go.
    UIInput::PointerDown(Controls::kGas, 2);
    ASSERT_EQ(V(), 1.0f);
    c.gas->gameObject().SetActive(false);
    EXPECT_EQ(V(), 0.0f);
    EXPECT_FALSE(c.gas->IsHeld());
    UIInput::PointerUp(Controls::kGas, 2);
}

// Two fingers: each works the control it went down on, and lifting one leaves the other.
TEST(TouchControls, TwoFingersWorkTwoControlsAtOnce) {
    Controls c;
    UIInput::PointerDown(Controls::kCentre, 1);
    UIInput::PointerMove(Controls::kCentre + glm::vec2(0.0f, 100.0f), 1); // stick full up
    UIInput::PointerDown(Controls::kRight, 2);                            // and steer right
    EXPECT_EQ(V(), 1.0f);
    EXPECT_EQ(H(), 1.0f) << "the stick's 0 and the right button's 1";
    // The second finger sliding over the stick does not move it.
    UIInput::PointerMove(Controls::kCentre + glm::vec2(-100.0f, 0.0f), 2);
    EXPECT_NEAR(c.stick->Value().y, 1.0f, 1e-5f);
    EXPECT_NEAR(c.stick->Value().x, 0.0f, 1e-5f);
    // A third finger landing on the held stick does not take it over.
    UIInput::PointerDown(Controls::kCentre + glm::vec2(-50.0f, 0.0f), 3);
    UIInput::PointerMove(Controls::kCentre + glm::vec2(-100.0f, 0.0f), 3);
    EXPECT_NEAR(c.stick->Value().x, 0.0f, 1e-5f);
    UIInput::PointerUp(Controls::kCentre, 3);
    EXPECT_TRUE(c.stick->IsHeld());
    UIInput::PointerUp(Controls::kRight, 2);
    EXPECT_EQ(H(), 0.0f);
    EXPECT_EQ(V(), 1.0f) << "the stick is still held";
    UIInput::PointerUp(Controls::kCentre, 1);
    EXPECT_EQ(V(), 0.0f);
}

// The walker on flat ground, driven once by the keys and once by the stick: the same walk and the
// same turn, and standing still once the finger is lifted.
TEST(VirtualJoystick, WalksTheCharacterExactlyLikeTheKeys) {
    struct Case {
        const char* what;
        KeyCode key;
        glm::vec2 drag; // the stick's offset for the same input
    };
    const Case cases[] = {
        {"forward", KeyCode::W, {0.0f, 100.0f}},
        {"turn right", KeyCode::D, {100.0f, 0.0f}},
        {"forward and left", KeyCode::None, {-70.71f, 70.71f}},
    };
    testkit::TestWorld::Options o;
    o.frameSeconds = 0.02;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        glm::vec3 where[2];
        glm::vec3 facing[2];
        for (int byStick = 0; byStick < 2; ++byStick) {
            Controls c(o);
            GameObject* ground = GameObject::Create("Ground");
            ground->transform().SetPosition({0, -0.5f, 0});
            ground->AddComponent<BoxCollider>()->size = {200, 1, 200};
            GameObject* boy = GameObject::Create("Delivery_Boy");
            auto* box = boy->AddComponent<BoxCollider>();
            box->center = {0, 0.85f, 0};
            box->size = {0.6f, 1.7f, 0.6f};
            auto* body = boy->AddComponent<Rigidbody>();
            body->mass = 70.0f;
            body->constraints = RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ;
            boy->AddComponent<platform::CharacterMotor>();
            c.t.RunFor(0.3);
            const glm::vec3 start = boy->transform().position();
            if (byStick == 1) {
                UIInput::PointerDown(Controls::kCentre, 1);
                UIInput::PointerMove(Controls::kCentre + k.drag, 1);
            } else if (k.key != KeyCode::None) {
                Input::SetKey(k.key, true);
            } else {
                // The keys have no half deflection: the scripted axes stand in for them.
                Input::SetAxisOverride("Vertical", 0.7071f);
                Input::SetAxisOverride("Horizontal", -0.7071f);
            }
            c.t.RunFor(1.0);
            if (byStick == 1) {
                UIInput::PointerUp(Controls::kCentre + k.drag, 1);
            } else if (k.key != KeyCode::None) {
                Input::SetKey(k.key, false);
            } else {
                Input::SetAxisOverride("Vertical", std::numeric_limits<float>::quiet_NaN());
                Input::SetAxisOverride("Horizontal", std::numeric_limits<float>::quiet_NaN());
            }
            c.t.RunFor(0.5);
            const glm::vec3 stopped = boy->transform().position();
            c.t.RunFor(0.5);
            EXPECT_LT(glm::length(boy->transform().position() - stopped), 0.02f)
                << "stands still once released";
            where[byStick] = stopped - start;
            facing[byStick] = boy->transform().forward();
        }
        EXPECT_NEAR(where[1].x, where[0].x, 0.05f);
        EXPECT_NEAR(where[1].z, where[0].z, 0.05f);
        EXPECT_GT(glm::dot(facing[0], facing[1]), 0.999f);
        EXPECT_GT(glm::length(where[1]) + (1.0f - facing[1].z), 0.5f) << "the stick moved it at all";
        if (k.key == KeyCode::W) {
            EXPECT_GT(where[1].z, 2.0f) << "it walked";
        }
        if (k.key == KeyCode::D) {
            EXPECT_GT(facing[1].x, 0.5f) << "it turned right";
        }
    }
}
