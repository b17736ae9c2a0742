// How Ref<T> fields travel in scene, prefab and asset files:
//   {"ref": "<object id>"}      another object of the same file, or one of its components (the
//                                field's type says which: the first component of that type)
//   {"asset": "<resource path>"} an asset under content/Resources
//   null                         none
// Plain records (the save file, wire records) hold no references; there they read and write null.
#pragma once

#include <type_traits>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/data/Json.h"
#include "engine/data/Resources.h"

namespace engine {

// Write stores an asset's path or an object's id. Read loads an asset at once but hands an object
// reference to the context, because the object it names may not exist yet.
template <class T> struct JsonCodec<Ref<T>> {
    static void Write(const Ref<T>& ref, JsonValue& out, JsonContext& ctx) {
        T* target = ref.Get();
        if (target == nullptr) {
            out = nullptr;
            return;
        }
        if constexpr (std::is_base_of_v<Asset, T>) {
            // nlohmann reads this one-pair list as an object. The path is the one
            // Resources::LoadAsset put on the asset.
            out = {{"asset", static_cast<const Asset*>(target)->resourcePath}};
        } else {
            const GameObject* go = nullptr;
            if constexpr (std::is_base_of_v<GameObject, T>) {
                go = target;
            } else if constexpr (std::is_base_of_v<Component, T>) {
                // A component is written as the id of its object; Read finds it again through the
                // field's type.
                go = &target->gameObject();
            } else {
                // T is not a known base here, for instance an interface, so the target's real type
                // is asked at run time.
                if (auto* asComponent = dynamic_cast<const Component*>(target)) {
                    go = &asComponent->gameObject();
                } else {
                    go = dynamic_cast<const GameObject*>(target);
                }
            }
            const std::string id = ctx.IdOf(go);
            // An object the context has no id for is written as null.
            if (id.empty()) {
                out = nullptr;
            } else {
                out = {{"ref", id}};
            }
        }
    }

    static void Read(const JsonValue& in, Ref<T>& ref, JsonContext& ctx) {
        if (in.is_null()) {
            ref = nullptr;
            return;
        }
        if (!in.is_object()) {
            ThrowJsonTypeError(ctx, "reference ({\"ref\": id} or {\"asset\": path})", in);
        }
        // Looked at before "ref", so an object with both keys counts as an asset reference.
        if (auto asset = in.find("asset"); asset != in.end()) {
            if constexpr (std::is_base_of_v<Asset, T>) {
                if (!asset->is_string()) {
                    ThrowJsonTypeError(ctx, "asset path", *asset);
                }
                T* loaded = Resources::Load<T>(asset->get<std::string>());
                if (loaded == nullptr) {
                    throw JsonError("'" + ctx.path + "': missing asset \"" + asset->get<std::string>() +
                                    "\"");
                }
                ref = loaded;
                return;
            } else {
                throw JsonError("'" + ctx.path + "': an object reference cannot name an asset");
            }
        }
        auto id = in.find("ref");
        if (id == in.end() || !id->is_string()) {
            ThrowJsonTypeError(ctx, "reference ({\"ref\": id})", in);
        }
        // The callback keeps this pointer, so the Ref must stay at the same address until the
        // context has run it.
        Ref<T>* field = &ref;
        ctx.OnReference(id->get<std::string>(), [field](GameObject* go) -> bool {
            if constexpr (std::is_same_v<T, GameObject> || std::is_same_v<T, Object>) {
                *field = Ref<T>(go);
                return true;
            } else if constexpr (std::is_base_of_v<Transform, T>) {
                // For a T derived from Transform the cast fails on an object with another kind of
                // transform; the field becomes null and false tells the context.
                T* t = dynamic_cast<T*>(&go->transform());
                *field = Ref<T>(t);
                return t != nullptr;
            } else if constexpr (std::is_base_of_v<Component, T>) {
                T* c = go->GetComponent<T>();
                *field = Ref<T>(c);
                return c != nullptr;
            } else {
                // Other types, assets included, cannot be filled from an object id.
                return false;
            }
        });
    }
};

} // namespace engine
