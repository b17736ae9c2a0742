// Components that record what the animation service did to them, for the animation tests.
#pragma once

#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/animation/AnimationEnums.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"

namespace animtest {

// One call that reached a receiver.
struct Call {
    std::string label;  // the receiver's Label
    std::string method; // with its argument: "Value:7"
    std::string state;  // the animator's state at the call
    float normalizedTime = 0.0f;
    std::int64_t frame = 0;
    float watched = -1.0f; // the watched target's colour alpha at the call
};

inline engine::WorldStatic<std::vector<Call>> calls;

// The calls of `method` (argument included), in order.
std::vector<Call> CallsOf(const std::string& method);

class SlowTarget;

// Receives clip events by name and notes each with the animator's state at that moment.
class EventProbe : public engine::Behaviour {
public:
    std::string Label = "probe";
    bool KillNow = false; // KillObject uses DestroyImmediate instead of Destroy
    engine::Ref<SlowTarget> Watch;

    template <class V> void Reflect(V& v) {
        v.Field("Label", Label);
        v.Field("KillNow", KillNow);
        v.Field("Watch", Watch);
        v.Method("Ping", &EventProbe::Ping);
        v.Method("Value", &EventProbe::Value);
        v.Method("Amount", &EventProbe::Amount);
        v.Method("Word", &EventProbe::Word);
        v.Method("Flag", &EventProbe::Flag);
        v.Method("KillObject", &EventProbe::KillObject);
        v.Method("OnFadeCompleted", &EventProbe::OnFadeCompleted);
    }

    void Ping() { Note("Ping"); }
    void Value(int n) { Note("Value:" + std::to_string(n)); }
    void Amount(float f) { Note("Amount:" + std::to_string(f)); }
    void Word(const std::string& text) { Note("Word:" + text); }
    void Flag(bool on) { Note(on ? "Flag:on" : "Flag:off"); }
    void KillObject();
    void OnFadeCompleted() { Note("OnFadeCompleted"); }

private:
    void Note(const std::string& method);
};

// A second receiver with only one of the methods.
class OtherProbe : public engine::Behaviour {
public:
    template <class V> void Reflect(V& v) { v.Method("Ping", &OtherProbe::Ping); }
    void Ping();
};

struct Inner {
    float value = 0.0f;
    template <class V> void Reflect(V& v) { v.Field("value", value); }
};

// Animated through the property table (by pointer).
class FastTarget : public engine::Component {
public:
    float alpha = 0.0f;
    glm::vec4 color{1.0f};
    Inner inner;
    template <class V> void Reflect(V& v) {
        v.Field("alpha", alpha);
        v.Field("color", color);
        v.Field("inner", inner);
    }
};

// Not in the property table: animated through its serialised fields.
// Registered for scene files but not listed in the animated-property table: the registry's finder
// still gives its float fields by pointer.
class SlowTarget : public engine::Component {
public:
    float alpha = 0.0f;
    glm::vec4 color{1.0f};
    int count = 0;
    template <class V> void Reflect(V& v) {
        v.Field("alpha", alpha);
        v.Field("color", color);
        v.Field("count", count);
    }
};

// A number that is no float member (a double) animates through the serialised fields; a float
// beside it by pointer.
class WideTarget : public engine::Component {
public:
    double level = 0.0;
    float gain = 0.0f;
    template <class V> void Reflect(V& v) {
        v.Field("level", level);
        v.Field("gain", gain);
    }
};

// Sets the right-hand goal in the IK pass and notes the layers it was called for.
class HandReacher : public engine::Behaviour {
public:
    glm::vec3 target{1.0f, 2.0f, 3.0f};
    glm::quat turn{0.0f, 0.0f, 1.0f, 0.0f};
    std::vector<int> layers;

protected:
    void OnAnimatorIK(int layer) override;
};

} // namespace animtest
