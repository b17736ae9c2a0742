// The registry of component types creatable by name from scene and prefab files, with the methods
// that persistent events configured in data may call. Types register once per process from their
// .cpp file:
//     ENGINE_REGISTER_COMPONENT(Lumo_SplashScreen)
// The registry is code metadata, not game state: it is the same for every World.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/data/FloatFields.h"
#include "engine/data/Json.h"
#include "engine/data/RefJson.h"

namespace engine {

// The one optional argument of a persistent call.
struct PersistentArgument {
    enum class Kind { None, Bool, Int, Float, String, Object, Dynamic };
    Kind kind = Kind::None;
    bool boolValue = false;
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    Ref<Object> objectValue;
};

std::string_view ArgumentKindName(PersistentArgument::Kind kind);

struct MethodInfo {
    PersistentArgument::Kind argument = PersistentArgument::Kind::None;
    std::function<void(Component&, const PersistentArgument&)> invoke;
};

// A component type as scene and prefab files see it: how to make one and how to read and write
// its configured fields.
struct ComponentType : ComponentKind {
    std::function<std::unique_ptr<Component>()> create; // empty for the built-in Transform types
    std::function<void(Component&, const JsonValue&, JsonContext&)> readFields;
    std::function<void(Component&, JsonValue&, JsonContext&)> writeFields;
    std::function<void(Component&)> collectMethods;
    // The float field a property path names ("m_Color.a"), or null: animation writes it by pointer.
    float* (*findFloat)(Component&, std::string_view) = nullptr;
    mutable std::unordered_map<std::string, MethodInfo> methods;
    mutable bool methodsCollected = false;

    // The method a persistent call names, or null. `instance` is used once to list the methods.
    const MethodInfo* FindMethod(Component& instance, std::string_view methodName) const;
};

class ComponentRegistry {
public:
    static ComponentRegistry& Get();
    ComponentType& Add(ComponentType type);
    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(const std::type_info& type) const;
    std::vector<std::string> Names() const;

private:
    std::vector<std::unique_ptr<ComponentType>> types;
    std::unordered_map<std::string, ComponentType*> byName;
    std::unordered_map<const std::type_info*, ComponentType*> byType;
};

// The registered type of a component (null for types that are only used from code).
inline const ComponentType* ComponentTypeOf(const Component& component) {
    return static_cast<const ComponentType*>(component.Kind());
}
const ComponentType* FindComponentType(const std::type_info& type);
// Adds a new component of a registered type that can be made from data (`type.create` is set).
Component* AddComponentOfType(GameObject& object, const ComponentType& type);

namespace detail {

template <class T> struct MethodCollector {
    ComponentType& type;
    template <class F> void Field(std::string_view, F&) {}

    void Method(std::string_view name, void (T::*fn)()) {
        Put(name, PersistentArgument::Kind::None,
            [fn](Component& c, const PersistentArgument&) { (static_cast<T&>(c).*fn)(); });
    }
    void Method(std::string_view name, void (T::*fn)(bool)) {
        Put(name, PersistentArgument::Kind::Bool,
            [fn](Component& c, const PersistentArgument& a) { (static_cast<T&>(c).*fn)(a.boolValue); });
    }
    void Method(std::string_view name, void (T::*fn)(int)) {
        Put(name, PersistentArgument::Kind::Int,
            [fn](Component& c, const PersistentArgument& a) { (static_cast<T&>(c).*fn)(a.intValue); });
    }
    void Method(std::string_view name, void (T::*fn)(float)) {
        Put(name, PersistentArgument::Kind::Float,
            [fn](Component& c, const PersistentArgument& a) { (static_cast<T&>(c).*fn)(a.floatValue); });
    }
    void Method(std::string_view name, void (T::*fn)(const std::string&)) {
        Put(name, PersistentArgument::Kind::String,
            [fn](Component& c, const PersistentArgument& a) { (static_cast<T&>(c).*fn)(a.stringValue); });
    }
    void Method(std::string_view name, void (T::*fn)(std::string)) {
        Put(name, PersistentArgument::Kind::String,
            [fn](Component& c, const PersistentArgument& a) { (static_cast<T&>(c).*fn)(a.stringValue); });
    }
    void Method(std::string_view name, void (T::*fn)(Object*)) {
        Put(name, PersistentArgument::Kind::Object, [fn](Component& c, const PersistentArgument& a) {
            (static_cast<T&>(c).*fn)(a.objectValue.Get());
        });
    }
    template <class F> void Method(std::string_view, F) {
        static_assert(sizeof(F) == 0,
                      "A method callable from data takes no argument or one bool, int, float, "
                      "std::string or engine::Object* argument");
    }

private:
    void Put(std::string_view name, PersistentArgument::Kind kind,
             std::function<void(Component&, const PersistentArgument&)> invoke) {
        type.methods[std::string(name)] = MethodInfo{kind, std::move(invoke)};
    }
};

} // namespace detail

template <class T> ComponentType& RegisterComponent(std::string_view name) {
    ComponentType type;
    type.name = std::string(name);
    type.type = &typeid(T);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T> &&
                  !std::is_base_of_v<Transform, T>) {
        type.create = [] { return std::unique_ptr<Component>(new T()); };
    }
    if constexpr (Reflectable<T>) {
        type.readFields = [](Component& c, const JsonValue& fields, JsonContext& ctx) {
            detail::JsonReadVisitor visitor{fields, ctx};
            static_cast<T&>(c).Reflect(visitor);
        };
        type.writeFields = [](Component& c, JsonValue& out, JsonContext& ctx) {
            out = JsonValue::object();
            detail::JsonWriteVisitor<T> visitor{out, ctx};
            static_cast<T&>(c).Reflect(visitor);
        };
        type.findFloat = &FindFloatField<T, Component>;
    }
    const std::string typeName = type.name;
    ComponentType& stored = ComponentRegistry::Get().Add(std::move(type));
    if constexpr (Reflectable<T>) {
        ComponentType* self = &stored;
        stored.collectMethods = [self](Component& c) {
            detail::MethodCollector<T> collector{*self};
            static_cast<T&>(c).Reflect(collector);
        };
    }
    return stored;
}

#define ENGINE_DETAIL_CONCAT2(a, b) a##b
#define ENGINE_DETAIL_CONCAT(a, b) ENGINE_DETAIL_CONCAT2(a, b)
// Registers T under its own (unqualified) name.
#define ENGINE_REGISTER_COMPONENT(T) ENGINE_REGISTER_COMPONENT_AS(T, #T)
#define ENGINE_REGISTER_COMPONENT_AS(T, NAME)                                                                \
    namespace {                                                                                              \
    [[maybe_unused]] const ::engine::ComponentType&                                                          \
        ENGINE_DETAIL_CONCAT(engineComponentType_, __LINE__) = ::engine::RegisterComponent<T>(NAME);         \
    }

} // namespace engine
