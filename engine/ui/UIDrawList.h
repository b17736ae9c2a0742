// UIDrawList: every graphic that shows right now, back to front, with what the renderer needs to
// draw it. The pointer's hit test walks the same list front to back, so what is drawn on top is
// what the pointer reaches.
//
// Order: active, enabled root canvases by sortingOrder (higher on top), equal orders in hierarchy
// order; inside a canvas depth first in hierarchy order (later siblings and children on top).
// Inactive objects, disabled graphics and the subtrees of disabled nested canvases are left out.
#pragma once

#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Records.h"

namespace engine {

class Canvas;
class GameObject;
class Graphic;
class Selectable;

struct UIDrawItem {
    Graphic* graphic = nullptr; // valid until objects are destroyed or re-parented
    Canvas* canvas = nullptr;   // its root canvas
    UIPlacement placement;      // its rectangle and the map to screen pixels
    float alpha = 1.0f;         // from the canvas groups above it
    glm::vec4 tint{1.0f};       // from the selectable whose target graphic it is
    bool raycastable = false;   // raycastTarget, and no canvas group above lets the pointer through

    // The colour to draw with: the graphic's colour times the tint, alpha times the groups' alpha.
    glm::vec4 Colour() const;
    bool Contains(const glm::vec2& screenPoint) const;
};

class UIDrawList {
public:
    // Rebuilds the list from the current scene state (cheap enough to run once per frame).
    void Build();
    const std::vector<UIDrawItem>& Items() const { return items; }
    // The topmost raycastable item under the point, or null.
    const UIDrawItem* Raycast(const glm::vec2& screenPoint) const;

private:
    void Visit(GameObject& object, const UIPlacement& parent, CanvasGroup::State groups, Canvas& root,
               bool isRoot);

    std::vector<UIDrawItem> items;
    std::vector<Selectable*> selectables;
    std::vector<Canvas*> roots; // the root canvases of this build, in drawing order
    // Items by graphic, sorted, for the selectables' tints; kept so that a rebuild reuses its storage.
    std::vector<std::pair<const Graphic*, std::size_t>> byGraphic;
};

} // namespace engine
