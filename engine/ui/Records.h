// Small records of the user-interface layer: rectangles, placements and pointer events.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

namespace engine {

// An axis-aligned rectangle. In a RectTransform's own units it is relative to the pivot (so `min`
// is usually negative); on screen it is in pixels with the origin at the lower-left corner.
struct UIRect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};

    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    // Edges included, so that a press on a shared border still lands somewhere.
    bool Contains(const glm::vec2& point) const {
        return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y;
    }
    bool operator==(const UIRect&) const = default;
};

// Where a laid-out object sits: its rectangle in its own units, and the 2D affine map from those
// units to screen pixels (translation to the pivot, rotation and scale through the parents).
struct UIPlacement {
    UIRect rect;
    glm::mat3 toScreen{1.0f};

    glm::vec2 ToScreen(const glm::vec2& local) const {
        const glm::vec3 p = toScreen * glm::vec3(local, 1.0f);
        return {p.x, p.y};
    }
    // A point of the rectangle given as 0..1 across it ((0, 0) lower-left, (1, 1) upper-right).
    glm::vec2 NormalizedToScreen(const glm::vec2& normalized) const {
        return ToScreen(rect.min + normalized * rect.size());
    }
};

// What a widget learns about a pointer event. Positions are screen pixels, origin lower-left.
struct PointerEventData {
    int pointerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 pressPosition{0.0f}; // where the pointer went down
    glm::vec2 delta{0.0f};         // movement since the previous event of this pointer
};

} // namespace engine
