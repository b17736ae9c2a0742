// The records of clip and controller files ("<path>.anim.json", "<path>.controller.json"), as they
// are read by the engine's JSON reader (enums by name). The assets check and index them at load.
//
// A clip:
//   { "length": 0.4, "loop": false,
//     "curves": [ { "path": "Overlay", "type": "Image", "property": "m_Color.a",
//                   "keys": [ { "time": 0, "value": 0 }, { "time": 0.4, "value": 1 } ] } ],
//     "events": [ { "time": 0.4, "functionName": "OnFadeCompleted" } ] }
// A controller:
//   { "parameters": [ { "name": "FadeOut", "type": "Trigger" }, { "name": "Open", "type": "Bool" } ],
//     "layers": [ { "name": "Base Layer", "ikPass": false, "defaultState": "Idle",
//                   "states": [ { "name": "Idle" }, { "name": "Out", "clip": "Fader/FadeOut", "speed": 1 } ],
//                   "transitions": [ { "from": "Any State", "to": "Out",
//                                      "conditions": [ { "parameter": "FadeOut", "mode": "If" } ] },
//                                    { "from": "Out", "to": "Idle", "hasExitTime": true, "exitTime": 1 } ] }
//                                    ] }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/AnimationEnums.h"

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;

    template <class V> void Reflect(V& v) {
        v.Field("time", time);
        v.Field("value", value);
    }
};

// A call by method name on the behaviours of the animator's object when the clip passes `time`.
// The method gets the parameter that fits its signature (bool methods get intParameter != 0).
struct AnimationEvent {
    float time = 0.0f;
    std::string functionName;
    float floatParameter = 0.0f;
    std::int32_t intParameter = 0;
    std::string stringParameter;

    template <class V> void Reflect(V& v) {
        v.Field("time", time);
        v.Field("functionName", functionName);
        v.Field("floatParameter", floatParameter);
        v.Field("intParameter", intParameter);
        v.Field("stringParameter", stringParameter);
    }
};

// One animated float: the object at `path` below the animator's object ("" for the object itself),
// its component of type `type` and the float `property` of it ("alpha", "m_Color.a", "m_LocalPosition.x").
struct AnimationCurveRecord {
    std::string path;
    std::string type;
    std::string property;
    std::vector<Keyframe> keys;

    template <class V> void Reflect(V& v) {
        v.Field("path", path);
        v.Field("type", type);
        v.Field("property", property);
        v.Field("keys", keys);
    }
};

struct AnimationClipRecord {
    std::optional<float> length; // absent: the time of the last key or event
    bool loop = false;
    std::vector<AnimationCurveRecord> curves;
    std::vector<AnimationEvent> events;

    template <class V> void Reflect(V& v) {
        v.Field("length", length);
        v.Field("loop", loop);
        v.Field("curves", curves);
        v.Field("events", events);
    }
};

struct AnimatorParameterRecord {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0.0f;
    std::int32_t defaultInt = 0;
    bool defaultBool = false;

    template <class V> void Reflect(V& v) {
        v.Field("name", name);
        v.Field("type", type);
        v.Field("defaultFloat", defaultFloat);
        v.Field("defaultInt", defaultInt);
        v.Field("defaultBool", defaultBool);
    }
};

struct AnimatorConditionRecord {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0.0f;

    template <class V> void Reflect(V& v) {
        v.Field("parameter", parameter);
        v.Field("mode", mode);
        v.Field("threshold", threshold);
    }
};

// `from` names a state of the layer or "Any State". Exit time and offset are normalized times of
// the source and the destination state. `duration` is in seconds of the animator's clock: 0
// switches at once; above 0 cross-fades, both states playing while each float property goes
// linearly from the source's value to the destination's (a property only one clip animates, from or
// to its value when the fade began), and no transition is taken until the fade has ended.
struct AnimatorTransitionRecord {
    std::string from;
    std::string to;
    std::vector<AnimatorConditionRecord> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;
    float duration = 0.0f;
    float offset = 0.0f;
    bool canTransitionToSelf = true; // "Any State" transitions only

    template <class V> void Reflect(V& v) {
        v.Field("from", from);
        v.Field("to", to);
        v.Field("conditions", conditions);
        v.Field("hasExitTime", hasExitTime);
        v.Field("exitTime", exitTime);
        v.Field("duration", duration);
        v.Field("offset", offset);
        v.Field("canTransitionToSelf", canTransitionToSelf);
    }
};

struct AnimatorStateRecord {
    std::string name;
    std::string clip; // resource path of an AnimationClip; empty for a state without motion
    float speed = 1.0f;
    std::optional<bool> loop; // overrides the clip's own loop flag

    template <class V> void Reflect(V& v) {
        v.Field("name", name);
        v.Field("clip", clip);
        v.Field("speed", speed);
        v.Field("loop", loop);
    }
};

struct AnimatorLayerRecord {
    std::string name = "Base Layer";
    float defaultWeight = 1.0f;
    bool ikPass = false;
    std::string defaultState; // empty: the first state
    std::vector<AnimatorStateRecord> states;
    std::vector<AnimatorTransitionRecord> transitions;

    template <class V> void Reflect(V& v) {
        v.Field("name", name);
        v.Field("defaultWeight", defaultWeight);
        v.Field("ikPass", ikPass);
        v.Field("defaultState", defaultState);
        v.Field("states", states);
        v.Field("transitions", transitions);
    }
};

struct AnimatorControllerRecord {
    std::vector<AnimatorParameterRecord> parameters;
    std::vector<AnimatorLayerRecord> layers;

    template <class V> void Reflect(V& v) {
        v.Field("parameters", parameters);
        v.Field("layers", layers);
    }
};

} // namespace engine
