// AnimatedPropertyTable: per component type, how a clip's property name ("alpha", "m_Color.a",
// "offset.x") finds a float member through the type's Reflect fields (the naming rule is in
// engine/data/FloatFields.h). Every component registered for scene files is animated through a
// pointer to the member; this table adds types that are not registered. Components without Reflect
// fields of their own still animate through their serialised fields (slower): see AnimatedProperty.
// Like the component registry, this is code metadata: the same for every World.
#pragma once

#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/data/FloatFields.h"
#include "engine/data/Reflect.h"

namespace engine {

class AnimatedPropertyTable {
public:
    using FindFloat = float* (*)(Component& component, std::string_view property);

    static AnimatedPropertyTable& Get();

    template <class T> bool Register() {
        static_assert(std::is_base_of_v<Component, T> && Reflectable<T>,
                      "AnimatedPropertyTable::Register<T>: T is a component with a Reflect(visitor) member");
        byType[std::type_index(typeid(T))] = &FindFloatField<T, Component>;
        return true;
    }
    // The finder of the component's exact type (listed here, or registered for scene files), or null.
    FindFloat Find(const Component& component) const;

private:
    std::unordered_map<std::type_index, FindFloat> byType;
};

#define ENGINE_DETAIL_ANIMATED_CONCAT2(a, b) a##b
#define ENGINE_DETAIL_ANIMATED_CONCAT(a, b) ENGINE_DETAIL_ANIMATED_CONCAT2(a, b)
// Lists T's float fields for animation by pointer; put it beside the component's registration.
#define ENGINE_REGISTER_ANIMATED_PROPERTIES(T)                                                               \
    namespace {                                                                                              \
    [[maybe_unused]] const bool ENGINE_DETAIL_ANIMATED_CONCAT(engineAnimatedProperties_, __LINE__) =         \
        ::engine::AnimatedPropertyTable::Get().Register<T>();                                                \
    }

} // namespace engine
