// AnimatedProperty: one clip curve bound to the float it drives on a live object. Bound once when
// an animator enters a state; setting it is then cheap. The target is held weakly: a destroyed
// component or object just stops receiving values.
//
// What a curve may name (type, property):
// - "Transform" / "RectTransform": m_LocalPosition.x|y|z, m_LocalScale.x|y|z, localEulerAngles.x|y|z
//   (also without "m_"); a RectTransform's own fields through the property table;
// - "GameObject": m_IsActive (above 0.5 is active);
// - any behaviour: m_Enabled (above 0.5 is enabled);
// - a type in AnimatedPropertyTable: any float reachable through its Reflect fields;
// - any other registered component: a float field, or a component of a float-vector field, read
//   and written through the component's serialised fields.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace engine {

class AnimatedProperty {
public:
    AnimatedProperty() = default;

    // Finds (typeName, property) on `object`; an unbound property, with the reason in `error`, when
    // the object has no such component or the component no such float.
    static AnimatedProperty Bind(GameObject& object, std::string_view typeName, std::string_view property,
                                 std::string& error);

    bool IsBound() const { return kind != Kind::None; }
    // Activating an object or enabling a behaviour runs their hooks.
    bool RunsHooks() const { return kind == Kind::Active || kind == Kind::Enabled; }
    // Writes `value` to the target; does nothing once the target is gone.
    void Set(float value);
    // The target's value now (active and enabled read as 1 or 0); 0 once the target is gone.
    float Get();
    // True when both drive the same float of the same target, whatever names their curves used.
    bool SameTarget(const AnimatedProperty& other) const;

private:
    enum class Kind { None, Field, LocalPosition, LocalScale, LocalEuler, Active, Enabled, Serialized };

    void SetSerialized(Component& component, float value);
    float GetSerialized(Component& component);

    Kind kind = Kind::None;
    Ref<Component> component;
    Ref<GameObject> object;
    float* field = nullptr; // inside `component`, valid while it lives
    int axis = -1;          // vector component, or -1 for a plain float
    std::string fieldName;  // the serialised field's own name
};

} // namespace engine
