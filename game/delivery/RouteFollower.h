// RouteFollower: plays a level the way a player would, through the real input layer: a list of
// steps (walk the delivery boy to a point, drive the truck to a point, press a virtual button, turn
// to face a point, wait, tap an on-screen widget) turned into the "Vertical"/"Horizontal" axes,
// button presses and pointer taps. Used by
// demonstration scenes and the autoplay of levels; a route is content data. A person pressing a
// movement or action key takes over (yieldToPlayer).
//
// With `touch` the route walks and drives the way a phone player does: its own fingers (pointers
// 9, 10 and 11) drag the on-screen thumb stick on foot and hold the gas, brake and steering pedals in
// the truck, through the same pointer dispatch as a real screen, instead of setting the axes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace platform {
class VirtualPedal;
}

struct RouteStep {
    std::string action; // "Walk", "Drive", "Face", "Press", "Tap", "Wait"
    glm::vec3 target{0.0f};
    std::string button; // "Press": a virtual button's name; "Tap": a widget's object path
    float seconds = 0.0f;

    template <class V> void Reflect(V& v) {
        v.Field("action", action);
        v.Field("target", target);
        v.Field("button", button);
        v.Field("seconds", seconds);
    }
};

class RouteFollower final : public engine::Behaviour {
public:
    std::vector<RouteStep> steps;
    float arriveDistance = 0.3f; // on foot; a truck arrives within 2.5 m
    float stepTimeout = 30.0f;   // a step that takes longer is logged and skipped
    bool yieldToPlayer = true;   // a movement or action key pressed by a person ends the route
    bool touch = false;          // walk and drive with the on-screen stick and pedals

    template <class V> void Reflect(V& v) {
        v.Field("steps", steps);
        v.Field("arriveDistance", arriveDistance);
        v.Field("stepTimeout", stepTimeout);
        v.Field("yieldToPlayer", yieldToPlayer);
        v.Field("touch", touch);
    }

    std::size_t CurrentStep() const { return current; }
    bool Finished() const { return current >= steps.size(); }

protected:
    void Update() override;
    void OnDisable() override;

private:
    void Next();
    static bool PlayerTookOver();
    void Axes(float vertical, float horizontal);
    void TouchStick(float vertical, float horizontal);
    void HoldPedal(engine::Ref<platform::VirtualPedal>& held, int finger, platform::VirtualPedal* wanted);

    std::size_t current = 0;
    float elapsed = 0.0f;
    bool braking = false;
    // The route's fingers on the touch controls.
    bool stickHeld = false;
    glm::vec2 stickAt{0.0f};
    engine::Ref<platform::VirtualPedal> pedalHeld;
    engine::Ref<platform::VirtualPedal> steerHeld;
};
