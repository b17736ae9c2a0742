/*
 * Binds a clip's (type, property) names to one float of a live object, then reads and writes that
 * float. Bind does the name lookup once and records the cheapest route it finds as a Kind: a
 * direct setter, a raw float pointer, or a trip through the component's JSON fields. Set and Get
 * only switch on that Kind, after checking that the weakly held target still exists. A serialised
 * route that throws resets the Kind to None, so the property goes quiet after one warning.
 */
#include "engine/animation/AnimatedProperty.h"

#include "engine/animation/AnimatedPropertyTable.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/data/ComponentRegistry.h"

namespace engine {

namespace {

// A context for reading and writing a component's fields in memory: references write as null,
// and a field that holds any is never written back (see Bind), so nothing is lost.
class InMemoryContext final : public JsonContext {
public:
    InMemoryContext() { enumsAsNames = true; }
};

// Uses the component's type and its writeFields without a check. Bind makes sure of both before it
// chooses the Serialized kind, which is what later leads here.
JsonValue WriteFields(Component& component) {
    JsonValue out;
    InMemoryContext ctx;
    ComponentTypeOf(component)->writeFields(component, out, ctx);
    return out;
}

bool IsTransformType(std::string_view typeName) {
    return typeName == "Transform" || typeName == "RectTransform";
}

} // namespace

// Routes are tried from the most specific to the slowest, and the first match wins. On failure the
// kind stays None, even if a component was already stored, so IsBound is the test to use.
AnimatedProperty AnimatedProperty::Bind(GameObject& object, std::string_view typeName,
                                        std::string_view property, std::string& error) {
    AnimatedProperty p;
    const auto [head, rest] = SplitPropertyPath(property);

    if (typeName == "GameObject") {
        if (PropertyNameMatches(head, "IsActive") && rest.empty()) {
            p.kind = Kind::Active;
            p.object = &object;
            return p;
        }
        error = "a GameObject animates only m_IsActive";
        return p;
    }

    Component* target = nullptr;
    if (IsTransformType(typeName)) {
        target = typeName == "RectTransform" ? object.rectTransform() : &object.transform();
        const int i = VectorComponentIndex(rest);
        // Only x, y and z are accepted, as these vectors have three components. Other names, such
        // as "anchoredPosition.x", keep the target and go on to the general lookup below. An
        // object without a RectTransform leaves target null and ends in the error.
        if (target != nullptr && i >= 0 && i < 3) {
            const Kind transformKind = PropertyNameMatches(head, "LocalPosition") ? Kind::LocalPosition
                                       : PropertyNameMatches(head, "LocalScale")  ? Kind::LocalScale
                                       : PropertyNameMatches(head, "LocalEulerAngles") ||
                                               PropertyNameMatches(head, "LocalEulerAnglesRaw")
                                           ? Kind::LocalEuler
                                           : Kind::None;
            if (transformKind != Kind::None) {
                p.kind = transformKind;
                p.component = target;
                p.axis = i;
                return p;
            }
        }
    } else {
        target = object.GetComponentByName(typeName);
    }
    if (target == nullptr) {
        error = "'" + object.name + "' has no " + std::string(typeName);
        return p;
    }
    p.component = target;

    // Only a Behaviour can be switched on and off, so for other components "Enabled" is looked up
    // like an ordinary field.
    if (PropertyNameMatches(head, "Enabled") && rest.empty() && dynamic_cast<Behaviour*>(target) != nullptr) {
        p.kind = Kind::Enabled;
        return p;
    }
    if (AnimatedPropertyTable::FindFloat find = AnimatedPropertyTable::Get().Find(*target)) {
        // The finder gets the whole property, not just its head, since it resolves the path down
        // to the member itself. This is tried before the serialised route because Set then costs a
        // single store.
        if (float* f = find(*target, property)) {
            p.kind = Kind::Field;
            p.field = f;
            return p;
        }
    }

    // Through the serialised fields (a number that is no float member, such as a double or an array
    // of floats): a plain number, or one number of a short array of numbers.
    const ComponentType* type = ComponentTypeOf(*target);
    if (type == nullptr || !type->writeFields || !type->readFields) {
        error = std::string(typeName) + " has no fields to animate";
        return p;
    }
    // This snapshot serves only to find the field and check its shape. What is kept is the field's
    // own key, not the curve's spelling, because Get and Set look it up by exact name.
    const JsonValue fields = WriteFields(*target);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!PropertyNameMatches(head, it.key())) {
            continue;
        }
        const JsonValue& v = it.value();
        // Integers and booleans are refused here: only a value written as a floating-point number
        // counts.
        if (rest.empty() && v.is_number_float()) {
            p.kind = Kind::Serialized;
            p.fieldName = it.key();
            return p;
        }
        const int i = VectorComponentIndex(rest);
        // For [0.5, 1.0], ".y" gives index 1 and binds, while ".z" gives 2 and fails the size
        // test. Arrays longer than four are not treated as vectors.
        if (v.is_array() && i >= 0 && static_cast<std::size_t>(i) < v.size() && v.size() <= 4) {
            bool allNumbers = true;
            for (const JsonValue& n : v) {
                allNumbers = allNumbers && n.is_number_float();
            }
            if (allNumbers) {
                p.kind = Kind::Serialized;
                p.fieldName = it.key();
                p.axis = i;
                return p;
            }
        }
        // The name matched but the shape did not, so the search stops and the error is reported.
        break;
    }
    error = std::string(typeName) + " has no float '" + std::string(property) + "'";
    return p;
}

// Active is handled first because it works on the object; the other kinds share one check that the
// component is still alive.
void AnimatedProperty::Set(float value) {
    switch (kind) {
    case Kind::None:
        return;
    case Kind::Active:
        // SetActive is called only on a real change, so a curve that holds its value does not call
        // it each frame. Exactly 0.5 counts as inactive.
        if (GameObject* o = object.Get();
            o != nullptr && !o->IsDestroyPending() && o->activeSelf() != (value > 0.5f)) {
            o->SetActive(value > 0.5f);
        }
        return;
    default:
        break;
    }
    Component* c = component.Get();
    if (c == nullptr || c->IsDestroyPending()) {
        return;
    }
    switch (kind) {
    case Kind::Field:
        *field = value;
        break;
    case Kind::LocalPosition:
        static_cast<Transform*>(c)->localPosition[axis] = value;
        break;
    case Kind::LocalScale:
        static_cast<Transform*>(c)->localScale[axis] = value;
        break;
    case Kind::LocalEuler: {
        auto* t = static_cast<Transform*>(c);
        // The rotation is written as a whole, so the other two angles are read back first and
        // passed on with the changed one.
        glm::vec3 euler = t->localEulerAngles();
        euler[axis] = value;
        t->SetLocalEulerAngles(euler);
        break;
    }
    case Kind::Enabled: {
        auto* b = static_cast<Behaviour*>(c);
        if (b->enabled() != (value > 0.5f)) {
            b->SetEnabled(value > 0.5f);
        }
        break;
    }
    case Kind::Serialized:
        SetSerialized(*c, value);
        break;
    default:
        break;
    }
}

// Follows the same routes as Set. It is not const because a failed serialised read unbinds the
// property.
float AnimatedProperty::Get() {
    if (kind == Kind::None) {
        return 0.0f;
    }
    if (kind == Kind::Active) {
        const GameObject* o = object.Get();
        return o != nullptr && o->activeSelf() ? 1.0f : 0.0f;
    }
    Component* c = component.Get();
    if (c == nullptr || c->IsDestroyPending()) {
        return 0.0f;
    }
    switch (kind) {
    case Kind::Field:
        return *field;
    case Kind::LocalPosition:
        return static_cast<Transform*>(c)->localPosition[axis];
    case Kind::LocalScale:
        return static_cast<Transform*>(c)->localScale[axis];
    case Kind::LocalEuler:
        return static_cast<Transform*>(c)->localEulerAngles()[axis];
    case Kind::Enabled:
        return static_cast<Behaviour*>(c)->enabled() ? 1.0f : 0.0f;
    case Kind::Serialized:
        return GetSerialized(*c);
    default:
        return 0.0f;
    }
}

// Compares resolved targets, not names, so "m_LocalScale.x" and "LocalScale.x" on one transform
// are equal. An unbound property equals nothing, not even another unbound one.
bool AnimatedProperty::SameTarget(const AnimatedProperty& other) const {
    return kind != Kind::None && kind == other.kind && component == other.component &&
           object == other.object && field == other.field && axis == other.axis &&
           fieldName == other.fieldName;
}

// Writes out the whole component to read one number, which is why this route is the last choice. A
// vanished field or a shorter array makes at() throw, and unbinding in the handler keeps the
// warning from repeating each frame.
float AnimatedProperty::GetSerialized(Component& c) {
    try {
        const JsonValue fields = WriteFields(c);
        const JsonValue& slot = fields.at(fieldName);
        return (axis >= 0 ? slot.at(static_cast<std::size_t>(axis)) : slot).get<float>();
    } catch (const std::exception& e) {
        Debug::LogWarning("Animation: cannot read '" + fieldName + "' of " + ComponentTypeOf(c)->name + ": " +
                          e.what());
        kind = Kind::None;
        return 0.0f;
    }
}

void AnimatedProperty::SetSerialized(Component& c, float value) {
    try {
        JsonValue fields = WriteFields(c);
        JsonValue& slot = fields.at(fieldName);
        if (axis >= 0) {
            slot.at(static_cast<std::size_t>(axis)) = FloatToJsonNumber(value);
        } else {
            slot = FloatToJsonNumber(value);
        }
        // Only the changed field is passed to readFields, so no other field is written back. An
        // array goes back whole: [1, 2, 3] with axis 1 and value 5 is read as [1, 5, 3].
        JsonValue one = JsonValue::object();
        one[fieldName] = std::move(slot);
        InMemoryContext ctx;
        ComponentTypeOf(c)->readFields(c, one, ctx);
    } catch (const std::exception& e) {
        // The component changed shape under us: stop rather than fail every frame.
        Debug::LogWarning("Animation: cannot set '" + fieldName + "' of " + ComponentTypeOf(c)->name + ": " +
                          e.what());
        kind = Kind::None;
    }
}

} // namespace engine
