/*
 * Runs event listeners that were configured in data, and reads their configuration from JSON. A
 * call stores its component and method by name, and both are looked up again on every invocation,
 * so no component pointer is kept between calls. Reading happens in two stages: names and
 * arguments are filled in at once, while the target is bound later by a callback handed to the
 * context, which also reports whether the call fits the object it found.
 */
#include "engine/data/PersistentEvent.h"

#include "engine/core/Debug.h"

namespace engine::detail {

void InvokePersistentCall(const PersistentCall& call, const PersistentArgument* dynamicArgument) {
    GameObject* target = call.target.Get();
    if (target == nullptr || target->IsDestroyPending()) {
        return; // a destroyed target is skipped, like any other delegate
    }
    Component* component = target->GetComponentByName(call.component);
    if (component == nullptr) {
        Debug::LogError("Persistent call: '" + target->name + "' has no component '" + call.component + "'");
        return;
    }
    const MethodInfo* method = ComponentTypeOf(*component)->FindMethod(*component, call.method);
    if (method == nullptr) {
        Debug::LogError("Persistent call: '" + call.component + "' has no method '" + call.method + "'");
        return;
    }
    // A dynamic call forwards the event's own argument, which is null unless the event has exactly
    // one. Kinds must match exactly and nothing is converted: a Float argument for a method taking
    // Int is logged and the call skipped.
    if (call.argument.kind == PersistentArgument::Kind::Dynamic) {
        if (dynamicArgument == nullptr || dynamicArgument->kind != method->argument) {
            Debug::LogError("Persistent call: the event's argument does not fit '" + call.component + "." +
                            call.method + "'");
            return;
        }
        method->invoke(*component, *dynamicArgument);
        return;
    }
    // The kind of a configured argument is compared with the method's when the target resolves, in
    // ReadPersistentCalls, not here.
    method->invoke(*component, call.argument);
}

void ReadPersistentCalls(const JsonValue& in, std::vector<PersistentCall>& calls, JsonContext& ctx) {
    // Accepted: an array of calls, or {"calls": [...]}.
    const JsonValue* list = &in;
    if (in.is_object() && in.contains("calls")) {
        list = &in["calls"];
    }
    if (!list->is_array()) {
        ThrowJsonTypeError(ctx, "array of persistent calls", in);
    }
    // Replaces earlier calls, so an empty array clears the list. The full size is set up front
    // because entries are filled in place and may be referred to until references resolve; growing
    // the vector step by step would move them.
    calls.assign(list->size(), PersistentCall{});
    for (std::size_t i = 0; i < list->size(); ++i) {
        const JsonValue& entry = (*list)[i];
        PersistentCall& call = calls[i];
        const std::string where = ctx.path + "[" + std::to_string(i) + "]";
        if (!entry.is_object() || !entry.contains("component") || !entry.contains("method") ||
            !entry["component"].is_string() || !entry["method"].is_string()) {
            throw JsonError("'" + where +
                            "': a persistent call needs \"target\", \"component\" and \"method\"");
        }
        call.component = entry["component"].get<std::string>();
        call.method = entry["method"].get<std::string>();
        PersistentArgument& a = call.argument;
        using Kind = PersistentArgument::Kind;
        // The first key found in this order wins: an entry with both "int": 2 and "float": 1.5
        // gets the Int 2. With none of them, or with "dynamic": false, the argument keeps its
        // default kind.
        if (auto v = entry.find("bool"); v != entry.end()) {
            a.kind = Kind::Bool;
            ReadJsonValue(*v, a.boolValue, ctx);
        } else if (auto iv = entry.find("int"); iv != entry.end()) {
            a.kind = Kind::Int;
            ReadJsonValue(*iv, a.intValue, ctx);
        } else if (auto f = entry.find("float"); f != entry.end()) {
            a.kind = Kind::Float;
            ReadJsonValue(*f, a.floatValue, ctx);
        } else if (auto s = entry.find("string"); s != entry.end()) {
            a.kind = Kind::String;
            ReadJsonValue(*s, a.stringValue, ctx);
        } else if (auto o = entry.find("object"); o != entry.end()) {
            a.kind = Kind::Object;
            ReadJsonValue(*o, a.objectValue, ctx);
        } else if (auto d = entry.find("dynamic"); d != entry.end() && d->is_boolean() && d->get<bool>()) {
            a.kind = Kind::Dynamic;
        }
        auto t = entry.find("target");
        if (t == entry.end() || !t->is_object() || !t->contains("ref") || !(*t)["ref"].is_string()) {
            throw JsonError("'" + where + "': \"target\" must be {\"ref\": id}");
        }
        // The target must carry the component and the method, with an argument that fits.
        std::vector<PersistentCall>* owner = &calls;
        // The callback may run after this function returns, so it captures the vector's address
        // and an index rather than the loop's local reference. The vector must therefore stay
        // alive at that address, with its entries in the same order, until references are
        // resolved.
        ctx.OnReference((*t)["ref"].get<std::string>(), [owner, i](GameObject* go) {
            PersistentCall& c = (*owner)[i];
            // Bound before the checks, so the target stays set even when the callback returns
            // false.
            c.target = Ref<GameObject>(go);
            Component* component = go->GetComponentByName(c.component);
            if (component == nullptr || ComponentTypeOf(*component) == nullptr) {
                return false;
            }
            const MethodInfo* method = ComponentTypeOf(*component)->FindMethod(*component, c.method);
            if (method == nullptr) {
                return false;
            }
            // A dynamic argument is accepted for any method, because the event's argument type is
            // not known here; InvokePersistentCall compares it on each call. A configured Int for
            // a method taking Float yields false.
            return c.argument.kind == Kind::Dynamic || c.argument.kind == method->argument;
        });
    }
}

} // namespace engine::detail
