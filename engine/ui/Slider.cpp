/*
 * Keeps a number within a configured range and shows it by moving the fill and handle parts.
 * Setters and range changes pass through Constrain, then UpdateVisuals, and raise onValueChanged
 * only when the effective value differs. Pointer input takes the same path: OnPointerDown and
 * OnDrag call UpdateDrag, which turns a screen point into a normalized value for
 * SetNormalizedValue.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/UILayout.h"

namespace engine {

float Slider::Constrain(float input) const {
    const float low = std::min(minimum, maximum);
    const float high = std::max(minimum, maximum);
    // NaN is caught first because clamp would let it through; low and high are already sorted, so
    // a minimum above the maximum is allowed.
    const float result = std::isnan(input) ? low : std::clamp(input, low, high);
    if (!whole) {
        return result;
    }
    // Rounding must not step out of the range (0.5..2.5 holds 1 and 2, not 3).
    const float lowest = std::ceil(low);
    const float highest = std::floor(high);
    // A range such as 0.2..0.8 holds no whole number (lowest 1, highest 0), so the low end is
    // returned unrounded.
    return lowest <= highest ? std::clamp(std::round(result), lowest, highest) : low;
}

float Slider::value() const {
    return Constrain(current);
}

void Slider::Set(float input, bool notify) {
    const float before = value();
    // The value is stored and drawn before the event is raised, so a handler that reads the slider
    // sees the new state. Setting the same value still refreshes the parts.
    current = Constrain(input);
    UpdateVisuals();
    if (notify && current != before) {
        onValueChanged.Invoke(current);
    }
}

void Slider::SetValue(float input) {
    Set(input, true);
}

void Slider::SetValueWithoutNotify(float input) {
    Set(input, false);
}

void Slider::Reconstrain(float before) {
    current = value();
    UpdateVisuals();
    if (current != before) {
        onValueChanged.Invoke(current);
    }
}

void Slider::SetMinValue(float input) {
    // Must be read before the range changes, since value() depends on it. With 0..10 at 8,
    // lowering the maximum to 5 gives before 8 and current 5, so the event fires; read afterwards,
    // both would be 5.
    const float before = value();
    minimum = input;
    Reconstrain(before);
}

void Slider::SetMaxValue(float input) {
    const float before = value();
    maximum = input;
    Reconstrain(before);
}

void Slider::SetWholeNumbers(bool input) {
    const float before = value();
    whole = input;
    Reconstrain(before);
}

float Slider::normalizedValue() const {
    if (maximum == minimum) {
        return 0.0f;
    }
    // Also holds for an inverted range: 7.5 between minimum 10 and maximum 0 gives -2.5 / -10 =
    // 0.25.
    return std::clamp((value() - minimum) / (maximum - minimum), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float input) {
    const float t = std::isnan(input) ? 0.0f : std::clamp(input, 0.0f, 1.0f);
    SetValue(minimum + (maximum - minimum) * t);
}

int Slider::Axis() const {
    return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
}

bool Slider::Reversed() const {
    return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

void Slider::OnEnable() {
    // The configured value may lie outside the configured range; bring the parts in line silently.
    current = value();
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const int axis = Axis();
    const float n = normalizedValue();
    if (RectTransform* fill = fillRect.Get()) {
        Image* fillImage = fill->gameObject().GetComponent<Image>();
        glm::vec2 anchorMin(0.0f);
        glm::vec2 anchorMax(1.0f);
        // A Filled image keeps its full stretch and shows the value by its fill amount; other
        // parts are resized through one anchor. At 0.3 reversed, the near anchor moves to 0.7,
        // leaving the last 0.3 covered.
        if (fillImage != nullptr && fillImage->type == ImageType::Filled) {
            fillImage->SetFillAmount(n);
        } else if (Reversed()) {
            anchorMin[axis] = 1.0f - n;
        } else {
            anchorMax[axis] = n;
        }
        fill->anchorMin = anchorMin;
        fill->anchorMax = anchorMax;
    }
    if (RectTransform* handle = handleRect.Get()) {
        glm::vec2 anchorMin(0.0f);
        glm::vec2 anchorMax(1.0f);
        // Both anchors meet at one point along the axis, so the handle moves without stretching;
        // across the axis it still spans its parent.
        anchorMin[axis] = anchorMax[axis] = Reversed() ? 1.0f - n : n;
        handle->anchorMin = anchorMin;
        handle->anchorMax = anchorMax;
    }
}

bool Slider::MayDrag() const {
    return isActiveAndEnabled() && IsInteractable();
}

RectTransform* Slider::DragArea() const {
    // Anchors are fractions of the parent's rectangle, so the parent of the handle, or else of the
    // fill, is where a pointer position matches a value. The slider's own rectangle is the
    // fallback.
    for (const Ref<RectTransform>& part : {handleRect, fillRect}) {
        if (RectTransform* rect = part.Get()) {
            if (Transform* parent = rect->parent()) {
                if (auto* area = dynamic_cast<RectTransform*>(parent)) {
                    return area;
                }
            }
        }
    }
    return gameObject().rectTransform();
}

void Slider::UpdateDrag(const glm::vec2& screenPoint) {
    RectTransform* area = DragArea();
    glm::vec2 local;
    if (area == nullptr || !UILayout::ScreenPointToLocalPoint(*area, screenPoint, local)) {
        return;
    }
    const UIRect rect = UILayout::GetRect(*area);
    const int axis = Axis();
    // A collapsed area gives nothing to divide by, so the value stays as it was.
    if (rect.size()[axis] <= 0.0f) {
        return;
    }
    // In an area 200 wide starting at -100, a point at 50 gives 150 / 200 = 0.75, or 0.25 when
    // reversed. Points beyond the ends stop at 0 or 1.
    const float along = std::clamp((local - rect.min - handleOffset)[axis] / rect.size()[axis], 0.0f, 1.0f);
    SetNormalizedValue(Reversed() ? 1.0f - along : along);
}

void Slider::OnPointerDown(const PointerEventData& event) {
    if (!MayDrag()) {
        return;
    }
    // Cleared on each accepted press so that an offset from an earlier grab does not shift a press
    // on the track.
    handleOffset = glm::vec2(0.0f);
    RectTransform* handle = handleRect.Get();
    glm::vec2 inHandle;
    if (handle != nullptr && handle->gameObject().activeInHierarchy() &&
        UILayout::ContainsScreenPoint(*handle, event.position) &&
        UILayout::ScreenPointToLocalPoint(*handle, event.position, inHandle)) {
        // Grabbing the handle must not make it jump: keep where on the handle it was taken.
        handleOffset = inHandle - UILayout::GetRect(*handle).center();
        // The value stays put until the first drag, which subtracts this offset.
        return;
    }
    UpdateDrag(event.position);
}

void Slider::OnDrag(const PointerEventData& event) {
    if (MayDrag()) {
        UpdateDrag(event.position);
    }
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::Slider, "Slider")
