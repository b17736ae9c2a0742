// Slider: a value between minValue and maxValue that a pointer sets by pressing and dragging along
// the slider's area. The value is always clamped to the range (and rounded with wholeNumbers);
// onValueChanged runs only when the value actually changes, with the new value.
//
// The slider drives its parts: fillRect's anchors (or its fillAmount when it holds a Filled Image)
// and handleRect's anchors follow the normalized value along `direction`. The pointer is mapped
// along the handle's parent rectangle (else the fill's parent, else the slider's own), so the
// handle stays under the finger; a press on the handle itself keeps the offset to its centre.
#pragma once

#include <glm/vec2.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/data/PersistentEvent.h"
#include "engine/ui/Enums.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Slider final : public Selectable {
public:
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;
    PersistentEvent<float> onValueChanged;

    float minValue() const { return minimum; }
    float maxValue() const { return maximum; }
    bool wholeNumbers() const { return whole; }
    // Changing the range or rounding re-clamps the value, which notifies if it changes.
    void SetMinValue(float value);
    void SetMaxValue(float value);
    void SetWholeNumbers(bool value);

    float value() const;
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    // 0..1 across the range (0 when the range is empty).
    float normalizedValue() const;
    void SetNormalizedValue(float value);

    template <class V> void Reflect(V& v) {
        ReflectSelectable<Slider>(v);
        v.Field("fillRect", fillRect);
        v.Field("handleRect", handleRect);
        v.Field("direction", direction);
        v.Field("minValue", minimum);
        v.Field("maxValue", maximum);
        v.Field("wholeNumbers", whole);
        v.Field("value", current);
        v.Field("onValueChanged", onValueChanged);
        v.Method("SetValue", &Slider::SetValue);
    }

protected:
    void OnEnable() override;
    void OnPointerDown(const PointerEventData& event) override;
    void OnDrag(const PointerEventData& event) override;

private:
    float Constrain(float input) const;
    void Set(float input, bool notify);
    // After a change of range or rounding: clamps the value again, notifying if it moved from `before`.
    void Reconstrain(float before);
    void UpdateVisuals();
    bool MayDrag() const;
    // Sets the value from a screen point along the drag area.
    void UpdateDrag(const glm::vec2& screenPoint);
    int Axis() const;
    bool Reversed() const;
    RectTransform* DragArea() const;

    float minimum = 0.0f;
    float maximum = 1.0f;
    bool whole = false;
    float current = 0.0f; // as configured; read through value()
    glm::vec2 handleOffset{0.0f};
};

} // namespace engine
