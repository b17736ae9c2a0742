// UILayout: where RectTransforms land, in their own units, in canvas units and in screen pixels.
//
// The model (the one the editor-style anchors imply):
// - a root Canvas covers the screen: its rectangle is the screen divided by its scale factor, with
//   the pivot in the middle; a RectTransform with no canvas above it is laid out against the
//   screen itself at one pixel per unit;
// - a child's anchors pick a point or an area of its parent's rectangle; `sizeDelta` is what the
//   child adds to the anchor area's size, and `anchoredPosition` moves its pivot away from the
//   anchor reference point (the anchors blended by the pivot);
// - localRotation and localScale turn and scale the child about its pivot (rotations out of the
//   screen's plane are projected onto it); localPosition is not used by the layout;
// - a plain Transform between RectTransforms passes its parent's rectangle on unchanged.
// Screen pixels have their origin at the lower-left corner of the screen, y upwards.
//
// Everything is computed on demand from the fields, so a change of a field or of the screen size
// shows at once. Sections: queries; editing helpers; building blocks (shared with UIDrawList).
#pragma once

#include <array>

#include <glm/vec2.hpp>

#include "engine/ui/Records.h"

namespace engine {

class Canvas;
class GameObject;
class RectTransform;
class Transform;

class UILayout {
public:
    // --- queries ---------------------------------------------------------------------------------
    static UIPlacement GetPlacement(const GameObject& object);
    static UIPlacement GetPlacement(const RectTransform& rect);
    // The rectangle in the object's own units, relative to its pivot.
    static UIRect GetRect(const RectTransform& rect);
    // Screen-pixel corners: lower-left, upper-left, upper-right, lower-right.
    static std::array<glm::vec2, 4> GetWorldCorners(const RectTransform& rect);
    // The screen-pixel rectangle (the bounding box of the corners, which is exact when unrotated).
    static UIRect GetWorldRect(const RectTransform& rect);
    // The same in units of its root canvas, origin at the canvas's lower-left corner.
    static UIRect GetCanvasRect(const RectTransform& rect);
    // Pixels per unit of the root canvas of `object` (1 without a canvas).
    static float CanvasScaleOf(const GameObject& object);
    // The screen point of the rectangle's centre and of its pivot.
    static glm::vec2 GetScreenCenter(const RectTransform& rect);
    static glm::vec2 GetScreenPosition(const RectTransform& rect);
    static bool ContainsScreenPoint(const RectTransform& rect, const glm::vec2& screenPoint);
    // A screen point in the rectangle's own units (relative to its pivot); false when the
    // rectangle is folded flat (zero scale, or turned edge-on).
    static bool ScreenPointToLocalPoint(const RectTransform& rect, const glm::vec2& screenPoint,
                                        glm::vec2& localPoint);

    // --- editing helpers -------------------------------------------------------------------------
    // Moves the pivot to a screen point by changing anchoredPosition; false if the parent is flat.
    static bool SetScreenPosition(RectTransform& rect, const glm::vec2& screenPoint);
    // The lower-left and upper-right corners relative to their anchors (the editor's Left/Bottom
    // and Right/Top offsets); setting one keeps the opposite corner in place.
    static glm::vec2 GetOffsetMin(const RectTransform& rect);
    static glm::vec2 GetOffsetMax(const RectTransform& rect);
    static void SetOffsetMin(RectTransform& rect, const glm::vec2& offset);
    static void SetOffsetMax(RectTransform& rect, const glm::vec2& offset);
    // Sets the size in own units under the current anchors and parent size (the pivot stays).
    static void SetSize(RectTransform& rect, const glm::vec2& size);
    // Re-parents a UI object. With `keepScreenRect` its rectangle stays where it is on screen
    // (anchors and pivot are kept; anchoredPosition, sizeDelta, and rotation and scale if the
    // parents differ in those, are recomputed). Transform::SetParent alone keeps the 3D pose,
    // which the layout does not read.
    static void SetParent(RectTransform& rect, Transform* newParent, bool keepScreenRect = true);

    // --- building blocks -------------------------------------------------------------------------
    static UIPlacement ScreenPlacement();
    static UIPlacement CanvasPlacement(const Canvas& canvas);
    static UIPlacement ChildPlacement(const RectTransform& child, const UIPlacement& parent);
    // The placement of the rectangle `object` is laid out in (its parent's, or the screen's).
    static UIPlacement ParentPlacement(const GameObject& object);
};

} // namespace engine
