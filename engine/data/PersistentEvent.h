// PersistentEvent<Args...>: a widget or scene event with listeners configured in data (target
// object, component type, method name, one optional argument) and listeners added by code.
// Invoke calls the configured ones first, in file order, then the runtime ones.
// RemoveAllListeners removes the runtime listeners only, as the configured ones belong to the data.
//
// In a scene file:
//     "onClick": [ { "target": {"ref": "menu"}, "component": "Lumo_MainMenu", "method": "Play",
//                    "int": 2 } ]
// The argument key is one of "bool", "int", "float", "string", "object" (a reference), or
// "dynamic": true to pass the event's own argument on.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"

namespace engine {

struct PersistentCall {
    Ref<GameObject> target;
    std::string component;
    std::string method;
    PersistentArgument argument;
};

namespace detail {
// Calls one configured listener; a missing target, component or method is logged and skipped.
void InvokePersistentCall(const PersistentCall& call, const PersistentArgument* dynamicArgument);
template <class A> PersistentArgument ToArgument(const A& value) {
    PersistentArgument argument;
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, bool>) {
        argument.kind = PersistentArgument::Kind::Bool;
        argument.boolValue = value;
    } else if constexpr (std::is_integral_v<D>) {
        argument.kind = PersistentArgument::Kind::Int;
        argument.intValue = static_cast<std::int32_t>(value);
    } else if constexpr (std::is_floating_point_v<D>) {
        argument.kind = PersistentArgument::Kind::Float;
        argument.floatValue = static_cast<float>(value);
    } else if constexpr (std::is_convertible_v<D, std::string>) {
        argument.kind = PersistentArgument::Kind::String;
        argument.stringValue = value;
    } else if constexpr (std::is_convertible_v<D, Object*>) {
        argument.kind = PersistentArgument::Kind::Object;
        argument.objectValue = Ref<Object>(value);
    }
    return argument;
}
} // namespace detail

template <class... Args> class PersistentEvent {
public:
    std::vector<PersistentCall> persistentCalls;

    template <class T> void AddListener(T* target, void (T::*method)(Args...)) {
        runtime.Add(target, method);
    }
    template <class T> void RemoveListener(T* target, void (T::*method)(Args...)) {
        runtime.Remove(target, method);
    }
    std::uint64_t AddListener(std::function<void(Args...)> function, Object* owner = nullptr) {
        return runtime.Add(std::move(function), owner);
    }
    void RemoveListener(std::uint64_t id) { runtime.Remove(id); }
    void RemoveAllListeners() { runtime.Clear(); }
    int GetPersistentEventCount() const { return static_cast<int>(persistentCalls.size()); }
    std::size_t RuntimeListenerCount() const { return runtime.Count(); }

    void Invoke(Args... args) {
        if (!persistentCalls.empty()) {
            // A listener may edit the list (or destroy its owner): walk a copy.
            const std::vector<PersistentCall> calls = persistentCalls;
            for (const PersistentCall& call : calls) {
                if constexpr (sizeof...(Args) == 1) {
                    const PersistentArgument dynamic = detail::ToArgument(args...);
                    detail::InvokePersistentCall(call, &dynamic);
                } else {
                    detail::InvokePersistentCall(call, nullptr);
                }
            }
        }
        runtime.Invoke(args...);
    }

private:
    Event<void(Args...)> runtime;
};

template <class... Args> struct JsonCodec<PersistentEvent<Args...>> {
    static void Write(const PersistentEvent<Args...>& event, JsonValue& out, JsonContext& ctx) {
        out = JsonValue::array();
        for (const PersistentCall& call : event.persistentCalls) {
            JsonValue entry = JsonValue::object();
            entry["target"] = {{"ref", ctx.IdOf(call.target.Get())}};
            entry["component"] = call.component;
            entry["method"] = call.method;
            const PersistentArgument& a = call.argument;
            switch (a.kind) {
            case PersistentArgument::Kind::None:
                break;
            case PersistentArgument::Kind::Bool:
                entry["bool"] = a.boolValue;
                break;
            case PersistentArgument::Kind::Int:
                entry["int"] = a.intValue;
                break;
            case PersistentArgument::Kind::Float:
                entry["float"] = FloatToJsonNumber(a.floatValue);
                break;
            case PersistentArgument::Kind::String:
                entry["string"] = a.stringValue;
                break;
            case PersistentArgument::Kind::Object: {
                auto* go = dynamic_cast<GameObject*>(a.objectValue.Get());
                entry["object"] = {{"ref", ctx.IdOf(go)}};
                break;
            }
            case PersistentArgument::Kind::Dynamic:
                entry["dynamic"] = true;
                break;
            }
            out.push_back(std::move(entry));
        }
    }
    static void Read(const JsonValue& in, PersistentEvent<Args...>& event, JsonContext& ctx);
};

namespace detail {
// Reads the configured calls of an event; references resolve through the context.
void ReadPersistentCalls(const JsonValue& in, std::vector<PersistentCall>& calls, JsonContext& ctx);
} // namespace detail

template <class... Args>
void JsonCodec<PersistentEvent<Args...>>::Read(const JsonValue& in, PersistentEvent<Args...>& event,
                                               JsonContext& ctx) {
    detail::ReadPersistentCalls(in, event.persistentCalls, ctx);
}

} // namespace engine
