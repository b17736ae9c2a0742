#include "game/delivery/RouteFollower.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILayout.h"
#include "game/delivery/DeliveryTags.h"
#include "platform/input/VirtualInput.h"
#include "platform/input/VirtualJoystick.h"
#include "platform/input/VirtualPedal.h"
#include "platform/vehicle/VehicleController.h"

ENGINE_REGISTER_COMPONENT(RouteFollower)

namespace {

// The turn from `from`'s heading to the point, radians; positive is to the right.
float TurnTowards(const engine::Transform& from, const glm::vec3& point) {
    const glm::vec3 f = from.forward();
    const glm::vec3 to = point - from.position();
    const float heading = std::atan2(f.x, f.z);
    const float wanted = std::atan2(to.x, to.z);
    return std::remainder(wanted - heading, 6.28318531f);
}

float FlatDistance(const glm::vec3& a, const glm::vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

platform::VehicleController* DrivenTruck() {
    for (platform::VehicleController* truck : engine::FindObjectsOfType<platform::VehicleController>()) {
        if (truck->HasDriver()) {
            return truck;
        }
    }
    return nullptr;
}

constexpr int kStickFinger = 9;
constexpr int kPedalFinger = 10;
constexpr int kSteerFinger = 11;
// Top speeds (m/s) a touch route holds the gas to, for a full and for a gentle pedal.
constexpr float kTouchCruise = 9.0f;

template <class T> T* ActiveOne() {
    for (T* widget : engine::FindObjectsOfType<T>()) {
        if (widget->isActiveAndEnabled()) {
            return widget;
        }
    }
    return nullptr;
}

// The on-screen pedal that holds `axis` with the sign of `sign`, if one is showing.
platform::VirtualPedal* PedalFor(const char* axis, float sign) {
    for (platform::VirtualPedal* pedal : engine::FindObjectsOfType<platform::VirtualPedal>()) {
        if (pedal->isActiveAndEnabled() && pedal->axisName == axis && pedal->value * sign > 0.0f) {
            return pedal;
        }
    }
    return nullptr;
}

// Whether a finger at `point` reaches `widget` (nothing else lies on top there): a route's finger
// meant for a control must not press whatever panel covers it.
bool Reaches(const engine::Selectable& widget, const glm::vec2& point) {
    return engine::World::Require().Service<engine::EventSystem>().Raycast(point).selectable == &widget;
}

glm::vec2 CentreOf(const engine::Component& widget) {
    return engine::UILayout::GetPlacement(widget.gameObject()).NormalizedToScreen({0.5f, 0.5f});
}

} // namespace

void RouteFollower::Axes(float vertical, float horizontal) {
    if (!touch) {
        engine::Input::SetAxisOverride("Vertical", vertical);
        engine::Input::SetAxisOverride("Horizontal", horizontal);
        return;
    }
    if (std::isnan(vertical) || DrivenTruck() == nullptr) {
        HoldPedal(pedalHeld, kPedalFinger, nullptr);
        HoldPedal(steerHeld, kSteerFinger, nullptr);
    }
    if (std::isnan(vertical)) {
        TouchStick(0.0f, 0.0f);
        return;
    }
    if (DrivenTruck() == nullptr) {
        TouchStick(vertical, horizontal);
        return;
    }
    TouchStick(0.0f, 0.0f);
    // Pedals are on or off: the gas for any forward pedal, the brake for any backward one.
    HoldPedal(pedalHeld, kPedalFinger,
              vertical > 0.05f    ? PedalFor("Vertical", 1.0f)
              : vertical < -0.05f ? PedalFor("Vertical", -1.0f)
                                  : nullptr);
    HoldPedal(steerHeld, kSteerFinger,
              horizontal > 0.2f    ? PedalFor("Horizontal", 1.0f)
              : horizontal < -0.2f ? PedalFor("Horizontal", -1.0f)
                                   : nullptr);
}

// Puts the stick finger where the wanted deflection is, pressing it down first; lifts it at rest.
void RouteFollower::TouchStick(float vertical, float horizontal) {
    if (vertical == 0.0f && horizontal == 0.0f) {
        if (stickHeld) {
            engine::UIInput::PointerUp(stickAt, kStickFinger);
            engine::UIInput::PointerExit(kStickFinger);
            stickHeld = false;
        }
        return;
    }
    platform::VirtualJoystick* stick = ActiveOne<platform::VirtualJoystick>();
    if (stickHeld && (stick == nullptr || !stick->IsHeld())) {
        // The stick went away under the finger (the panel switched): lift it, press again when shown.
        engine::UIInput::PointerUp(stickAt, kStickFinger);
        engine::UIInput::PointerExit(kStickFinger);
        stickHeld = false;
    }
    if (stick == nullptr) {
        return;
    }
    const engine::UIPlacement placement = engine::UILayout::GetPlacement(stick->gameObject());
    const float radius = 0.5f * std::min(placement.rect.width(), placement.rect.height());
    const glm::vec2 deflection = glm::vec2(horizontal, vertical);
    stickAt = placement.ToScreen(placement.rect.center() + deflection * radius);
    if (stickHeld) {
        engine::UIInput::PointerMove(stickAt, kStickFinger);
        return;
    }
    if (!Reaches(*stick, stickAt)) {
        return; // something lies over the stick: try again next frame
    }
    engine::UIInput::PointerDown(stickAt, kStickFinger);
    stickHeld = true;
}

void RouteFollower::HoldPedal(engine::Ref<platform::VirtualPedal>& held, int finger,
                              platform::VirtualPedal* wanted) {
    platform::VirtualPedal* now = held.Get();
    if (now == wanted && (now == nullptr || now->IsHeld())) {
        return;
    }
    if (now != nullptr) {
        engine::UIInput::PointerUp(CentreOf(*now), finger);
        engine::UIInput::PointerExit(finger);
    }
    held = engine::Ref<platform::VirtualPedal>();
    if (wanted == nullptr) {
        return;
    }
    if (Reaches(*wanted, CentreOf(*wanted))) {
        engine::UIInput::PointerDown(CentreOf(*wanted), finger);
        held = engine::Ref<platform::VirtualPedal>(wanted);
    }
}

void RouteFollower::Next() {
    ++current;
    elapsed = 0.0f;
    braking = false;
    Axes(0.0f, 0.0f);
    if (Finished()) {
        const float clear = std::numeric_limits<float>::quiet_NaN();
        Axes(clear, clear);
    }
}

void RouteFollower::OnDisable() {
    const float clear = std::numeric_limits<float>::quiet_NaN();
    Axes(clear, clear);
}

bool RouteFollower::PlayerTookOver() {
    using engine::KeyCode;
    for (KeyCode key : {KeyCode::W, KeyCode::A, KeyCode::S, KeyCode::D, KeyCode::UpArrow, KeyCode::DownArrow,
                        KeyCode::LeftArrow, KeyCode::RightArrow, KeyCode::E, KeyCode::F, KeyCode::R}) {
        if (engine::Input::GetKeyDown(key)) {
            return true;
        }
    }
    return false;
}

void RouteFollower::Update() {
    if (Finished()) {
        return;
    }
    if (yieldToPlayer && PlayerTookOver()) {
        engine::Debug::Log("RouteFollower: a player took over");
        SetEnabled(false); // clears the axes it held
        return;
    }
    const RouteStep& step = steps[current];
    elapsed += engine::Time::deltaTime();
    if (elapsed > stepTimeout && step.action != "Wait") {
        engine::Debug::LogWarning("RouteFollower: step " + std::to_string(current) + " (" + step.action +
                                  ") did not finish in time; going on");
        Next();
        return;
    }
    if (step.action == "Press") {
        platform::VirtualInput::Press(step.button);
        Next();
    } else if (step.action == "Tap") {
        // A widget that is not there yet (a panel still fading in) is tried again next frame.
        // So is an on-screen button whose image is switched off (nothing to pick yet, no ramp in reach).
        engine::GameObject* widget = engine::GameObject::Find(step.button);
        const engine::Graphic* face = widget != nullptr ? widget->GetComponent<engine::Graphic>() : nullptr;
        if (widget != nullptr && widget->activeInHierarchy() && (face == nullptr || face->enabled()) &&
            engine::UIInput::PressButton(step.button)) {
            Next();
        }
    } else if (step.action == "Wait") {
        if (elapsed >= step.seconds) {
            Next();
        }
    } else if (step.action == "Walk" || step.action == "Face") {
        engine::GameObject* boy = engine::GameObject::Find(delivery::kDeliveryBoy);
        if (boy == nullptr) {
            return; // seated in the truck, or not yet there
        }
        const float turn = TurnTowards(boy->transform(), step.target);
        if (step.action == "Face") {
            if (std::abs(turn) < 0.04f) {
                Next();
            } else {
                Axes(0.0f, std::clamp(turn * 3.0f, -1.0f, 1.0f));
            }
            return;
        }
        const float distance = FlatDistance(boy->transform().position(), step.target);
        if (distance < arriveDistance) {
            Next();
            return;
        }
        const float pace = std::abs(turn) < 0.5f ? std::clamp(distance * 1.5f, 0.25f, 1.0f) : 0.0f;
        Axes(pace, std::clamp(turn * 3.0f, -1.0f, 1.0f));
    } else if (step.action == "Drive") {
        platform::VehicleController* truck = DrivenTruck();
        if (truck == nullptr) {
            return;
        }
        const float distance = FlatDistance(truck->transform().position(), step.target);
        if (braking || distance < 2.5f) {
            braking = true;
            Axes(truck->ForwardSpeed() > 0.3f ? -1.0f : 0.0f, 0.0f);
            if (std::abs(truck->ForwardSpeed()) < 0.3f) {
                Next();
            }
            return;
        }
        const float turn = TurnTowards(truck->transform(), step.target);
        float pedal = distance < 15.0f ? 0.35f : 0.8f;
        // An on-off gas pedal is let go above the speed the pedal's depth would hold.
        if (touch && truck->ForwardSpeed() > pedal * kTouchCruise) {
            pedal = 0.0f;
        }
        Axes(pedal, std::clamp(turn * 2.0f, -1.0f, 1.0f));
    } else {
        engine::Debug::LogWarning("RouteFollower: unknown step \"" + step.action + "\"");
        Next();
    }
}
