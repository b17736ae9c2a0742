// ImageGeometry: the shapes the renderer fills for an Image, so that how much of a bar or a ring
// shows is decided here (and tested) rather than in drawing code.
//
// Shapes are in normalized coordinates of the drawn rectangle ((0, 0) its lower-left corner,
// (1, 1) its upper-right), which are also the sprite's texture coordinates across it. Each shape
// is a triangle fan around its first point: triangles (p0, p[i], p[i + 1]).
#pragma once

#include <vector>

#include <glm/vec2.hpp>

#include "engine/ui/Records.h"

namespace engine {

class Image;
class RectTransform;

class ImageGeometry {
public:
    // The part of the rectangle that shows: the whole of it for Simple images; for Filled ones the
    // fillAmount part (empty when nothing shows).
    static std::vector<glm::vec2> FillShape(const Image& image);
    // The rectangle the sprite is drawn in, inside `rect` (own units of the image's RectTransform):
    // `rect` itself, or with preserveAspect the largest part with the sprite's proportions, placed
    // by the pivot along the side that has room to spare.
    static UIRect DrawnRect(const Image& image, const UIRect& rect, const glm::vec2& pivot);
    // The fan's area as a fraction of the rectangle (tests and sanity checks).
    static float Area(const std::vector<glm::vec2>& fan);
};

} // namespace engine
