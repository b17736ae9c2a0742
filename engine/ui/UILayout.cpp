/*
 * Computes placements by recursion: GetPlacement climbs through ParentPlacement until it meets a
 * root canvas or runs out of parents, then ChildPlacement applies each RectTransform on the way
 * back down. A placement pairs a rectangle around the object's pivot with a matrix from those
 * units to screen pixels, and the queries read one or both. The editing helpers solve the same
 * equations backwards for anchoredPosition and sizeDelta, so a change to ChildPlacement's formulas
 * must be mirrored in them. Nothing is cached, so each query walks the ancestors again.
 */
#include "engine/ui/UILayout.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {

// The 2D part of the rotation and scale of a RectTransform: the images of its x and y axes.
glm::mat2 LinearPart(const RectTransform& rect) {
    // Dropping z projects the axes onto the screen plane: a turn of 60 degrees about y halves the
    // x axis. A quarter turn about z with scale (2, 1) gives the images (0, 2) and (-1, 0).
    const glm::vec3 x = rect.localRotation * glm::vec3(rect.localScale.x, 0.0f, 0.0f);
    const glm::vec3 y = rect.localRotation * glm::vec3(0.0f, rect.localScale.y, 0.0f);
    return glm::mat2(glm::vec2(x), glm::vec2(y));
}

bool Invert(const glm::mat3& m, glm::mat3& inverse) {
    const float det = glm::determinant(m);
    // A NaN would pass the magnitude test, so finiteness is checked separately. On failure the
    // output is left untouched.
    if (!std::isfinite(det) || std::abs(det) < 1e-12f) {
        return false;
    }
    inverse = glm::inverse(m);
    return true;
}

glm::vec2 Apply(const glm::mat3& m, const glm::vec2& p) {
    const glm::vec3 r = m * glm::vec3(p, 1.0f);
    return {r.x, r.y};
}

// A nested canvas yields null here, so it is laid out like an ordinary child.
Canvas* RootCanvasOn(const GameObject& object) {
    Canvas* canvas = object.GetComponent<Canvas>();
    return canvas != nullptr && canvas->isRootCanvas() ? canvas : nullptr;
}

// The pivot's reference point in the parent's rectangle: the anchors blended by the pivot.
glm::vec2 AnchorReference(const RectTransform& rect, const UIRect& parent) {
    // With a parent spanning -50 to 50, anchors 0 and 1 and pivot 0.25, the reference is -50 + 100
    // * 0.25 = -25.
    const glm::vec2 anchorMin = parent.min + rect.anchorMin * parent.size();
    const glm::vec2 anchorMax = parent.min + rect.anchorMax * parent.size();
    return anchorMin + (anchorMax - anchorMin) * rect.pivot;
}

glm::vec2 AnchorExtent(const RectTransform& rect, const UIRect& parent) {
    return (rect.anchorMax - rect.anchorMin) * parent.size();
}

} // namespace

UIPlacement UILayout::ScreenPlacement() {
    UIPlacement placement;
    placement.rect = UIRect{glm::vec2(0.0f), Screen::size()};
    return placement;
}

UIPlacement UILayout::CanvasPlacement(const Canvas& canvas) {
    const glm::vec2 screen = Screen::size();
    const float scale = canvas.ScaleFactor();
    const glm::vec2 size = screen / scale;
    UIPlacement placement;
    // For a 1920x1080 screen at scale 2 the rectangle is 960x540, from (-480, -270) to (480, 270);
    // the matrix doubles a point and adds (960, 540), so the lower-left corner lands on (0, 0).
    placement.rect = UIRect{-size * 0.5f, size * 0.5f};
    placement.toScreen =
        glm::mat3(glm::vec3(scale, 0.0f, 0.0f), glm::vec3(0.0f, scale, 0.0f), glm::vec3(screen * 0.5f, 1.0f));
    return placement;
}

UIPlacement UILayout::ChildPlacement(const RectTransform& child, const UIPlacement& parent) {
    // In a parent 200 wide, anchors 0 and 1 with sizeDelta -20 give a width of 180.
    const glm::vec2 size = AnchorExtent(child, parent.rect) + child.sizeDelta;
    const glm::vec2 pivotPosition = AnchorReference(child, parent.rect) + child.anchoredPosition;
    const glm::mat2 linear = LinearPart(child);
    const glm::mat3 local(glm::vec3(linear[0], 0.0f), glm::vec3(linear[1], 0.0f),
                          glm::vec3(pivotPosition, 1.0f));
    UIPlacement placement;
    // The pivot is the local origin, which is why rotation and scale act about it.
    placement.rect = UIRect{-child.pivot * size, (glm::vec2(1.0f) - child.pivot) * size};
    // The order matters: a point goes from child units to parent units first, then to the screen.
    placement.toScreen = parent.toScreen * local;
    return placement;
}

UIPlacement UILayout::ParentPlacement(const GameObject& object) {
    const Transform* parent = object.transform().parent();
    return parent == nullptr ? ScreenPlacement() : GetPlacement(parent->gameObject());
}

UIPlacement UILayout::GetPlacement(const GameObject& object) {
    if (const Canvas* canvas = RootCanvasOn(object)) {
        // A root canvas ends the climb, so transforms above it have no influence on the layout.
        return CanvasPlacement(*canvas);
    }
    const UIPlacement parent = ParentPlacement(object);
    if (const RectTransform* rect = object.rectTransform()) {
        return ChildPlacement(*rect, parent);
    }
    return parent;
}

UIPlacement UILayout::GetPlacement(const RectTransform& rect) {
    return GetPlacement(rect.gameObject());
}

UIRect UILayout::GetRect(const RectTransform& rect) {
    return GetPlacement(rect).rect;
}

std::array<glm::vec2, 4> UILayout::GetWorldCorners(const RectTransform& rect) {
    const UIPlacement p = GetPlacement(rect);
    return {p.ToScreen(p.rect.min), p.ToScreen({p.rect.min.x, p.rect.max.y}), p.ToScreen(p.rect.max),
            p.ToScreen({p.rect.max.x, p.rect.min.y})};
}

UIRect UILayout::GetWorldRect(const RectTransform& rect) {
    const auto corners = GetWorldCorners(rect);
    UIRect box{corners[0], corners[0]};
    // A rotated or mirrored rectangle can have its extremes at any corner, so all four are
    // compared.
    for (const glm::vec2& c : corners) {
        box.min = glm::min(box.min, c);
        box.max = glm::max(box.max, c);
    }
    return box;
}

float UILayout::CanvasScaleOf(const GameObject& object) {
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        if (const Canvas* canvas = RootCanvasOn(t->gameObject())) {
            return canvas->ScaleFactor();
        }
    }
    return 1.0f;
}

UIRect UILayout::GetCanvasRect(const RectTransform& rect) {
    const UIRect screen = GetWorldRect(rect);
    const float scale = CanvasScaleOf(rect.gameObject());
    // The canvas's lower-left corner sits at screen pixel (0, 0), so dividing by the scale is
    // enough.
    return UIRect{screen.min / scale, screen.max / scale};
}

glm::vec2 UILayout::GetScreenCenter(const RectTransform& rect) {
    const UIPlacement p = GetPlacement(rect);
    return p.ToScreen(p.rect.center());
}

glm::vec2 UILayout::GetScreenPosition(const RectTransform& rect) {
    return GetPlacement(rect).ToScreen(glm::vec2(0.0f));
}

bool UILayout::ScreenPointToLocalPoint(const RectTransform& rect, const glm::vec2& screenPoint,
                                       glm::vec2& localPoint) {
    glm::mat3 inverse;
    if (!Invert(GetPlacement(rect).toScreen, inverse)) {
        return false;
    }
    localPoint = Apply(inverse, screenPoint);
    return true;
}

bool UILayout::ContainsScreenPoint(const RectTransform& rect, const glm::vec2& screenPoint) {
    const UIPlacement p = GetPlacement(rect);
    glm::mat3 inverse;
    return Invert(p.toScreen, inverse) && p.rect.Contains(Apply(inverse, screenPoint));
}

bool UILayout::SetScreenPosition(RectTransform& rect, const glm::vec2& screenPoint) {
    const UIPlacement parent = ParentPlacement(rect.gameObject());
    glm::mat3 inverse;
    if (!Invert(parent.toScreen, inverse)) {
        return false;
    }
    // Solves ChildPlacement's pivot equation for anchoredPosition. Only the parent's matrix is
    // needed, since the object's own rotation and scale leave its pivot in place.
    rect.anchoredPosition = Apply(inverse, screenPoint) - AnchorReference(rect, parent.rect);
    return true;
}

glm::vec2 UILayout::GetOffsetMin(const RectTransform& rect) {
    // With anchoredPosition 10, sizeDelta 40 and pivot 0.5, the minimum offset is -10 and the
    // maximum 30.
    return rect.anchoredPosition - rect.sizeDelta * rect.pivot;
}

glm::vec2 UILayout::GetOffsetMax(const RectTransform& rect) {
    return rect.anchoredPosition + rect.sizeDelta * (glm::vec2(1.0f) - rect.pivot);
}

void UILayout::SetOffsetMin(RectTransform& rect, const glm::vec2& offset) {
    const glm::vec2 change = offset - GetOffsetMin(rect);
    rect.sizeDelta -= change;
    // The pivot moves by the share that keeps the opposite corner still: raising that minimum from
    // -10 to 0 makes sizeDelta 30 and anchoredPosition 15, and the maximum is still 15 + 15 = 30.
    rect.anchoredPosition += change * (glm::vec2(1.0f) - rect.pivot);
}

void UILayout::SetOffsetMax(RectTransform& rect, const glm::vec2& offset) {
    const glm::vec2 change = offset - GetOffsetMax(rect);
    rect.sizeDelta += change;
    // Mirrors SetOffsetMin: raising the maximum from 30 to 50 gives sizeDelta 60 and
    // anchoredPosition 20, so the minimum stays 20 - 30 = -10.
    rect.anchoredPosition += change * rect.pivot;
}

void UILayout::SetSize(RectTransform& rect, const glm::vec2& size) {
    // Stretched anchors already supply part of the size: 150 wanted in a parent 200 wide with
    // anchors 0 and 1 gives sizeDelta -50.
    rect.sizeDelta = size - AnchorExtent(rect, ParentPlacement(rect.gameObject()).rect);
}

void UILayout::SetParent(RectTransform& rect, Transform* newParent, bool keepScreenRect) {
    // Must be taken before the parent changes, as it depends on the old ancestors.
    const UIPlacement before = GetPlacement(rect);
    rect.SetParent(newParent, false);
    // Stops if the new parent did not take effect, or if the object is a root canvas, whose
    // placement ignores its own fields.
    if (!keepScreenRect || rect.parent() != newParent || RootCanvasOn(rect.gameObject()) != nullptr) {
        return;
    }
    const UIPlacement parent = ParentPlacement(rect.gameObject());
    glm::mat3 inverse;
    if (!Invert(parent.toScreen, inverse)) {
        return;
    }
    // The old pose in the new parent's units: the first two columns are the axes, the third is the
    // pivot position.
    const glm::mat3 local = inverse * before.toScreen;
    const glm::vec2 axisX(local[0]);
    const glm::vec2 axisY(local[1]);
    // Rotation and scale change only when the new parents turn or scale differently, so that a
    // plain move keeps them exactly (3D rotations and z scale included).
    const glm::mat2 current = LinearPart(rect);
    const float drift = std::max({std::abs(current[0].x - axisX.x), std::abs(current[0].y - axisX.y),
                                  std::abs(current[1].x - axisY.x), std::abs(current[1].y - axisY.y)});
    if (drift > 1e-4f) {
        const float angle = std::atan2(axisX.y, axisX.x);
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        rect.localRotation = glm::angleAxis(angle, glm::vec3(0.0f, 0.0f, 1.0f));
        rect.localScale.x = glm::length(axisX);
        // Measures the y axis along the perpendicular of the turned x axis, so a mirrored object
        // gets a negative scale. Axes (0, 2) and (-1, 0) give 90 degrees and scale (2, 1).
        rect.localScale.y = -s * axisY.x + c * axisY.y;
    }
    // The size stays in the object's own units, since scale carries the rest; only the anchors'
    // share changes with the parent.
    rect.sizeDelta = before.rect.size() - AnchorExtent(rect, parent.rect);
    rect.anchoredPosition = glm::vec2(local[2]) - AnchorReference(rect, parent.rect);
}

} // namespace engine
