/*
 * Turns an Image's settings into geometry, with no state of its own. FillShape picks a quad for
 * simple, straight-filled or completely filled images and hands partial rings to Radial360, which
 * builds a fan from EdgePoint's border points. DrawnRect separately fits the rectangle to the
 * sprite's proportions, and Area measures a finished fan.
 */
#include "engine/ui/ImageGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/texture/Texture.h"
#include "engine/ui/Image.h"

namespace engine {

namespace {

std::vector<glm::vec2> Quad(glm::vec2 min, glm::vec2 max) {
    return {min, {max.x, min.y}, max, {min.x, max.y}};
}

// The point where a ray from the centre at `degrees` (counter-clockwise from +x) leaves the unit
// square; sweeping by angle in normalized space keeps the ring's corners on the rectangle's corners.
glm::vec2 EdgePoint(double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    const glm::dvec2 d(std::cos(radians), std::sin(radians));
    // Scaling by the larger component puts the point exactly on a side: at 45 degrees both are
    // about 0.707, reach is 0.707 and the point is (1, 1). The larger one is never below 0.707, so
    // the division is sound.
    const double reach = 0.5 / std::max(std::abs(d.x), std::abs(d.y));
    return glm::vec2(glm::dvec2(0.5) + d * reach);
}

std::vector<glm::vec2> Radial360(float amount, int origin, bool clockwise) {
    // Start directions for Bottom, Right, Top, Left.
    static constexpr double kStart[] = {270.0, 0.0, 90.0, 180.0};
    const double start = kStart[std::clamp(origin, 0, 3)];
    const double sweep = 360.0 * amount;
    const double sign = clockwise ? -1.0 : 1.0;
    std::vector<glm::vec2> fan{{0.5f, 0.5f}, EdgePoint(start)};
    // Every start points along an axis, so the sweep passes a corner of the square at 45 degrees
    // and every 90 after that.
    for (double travelled = 45.0; travelled < sweep; travelled += 90.0) {
        // Half a ring clockwise from Bottom sweeps 180 degrees: corners at 45 and 135 give (0, 0)
        // and (0, 1), and the end point is (0.5, 1). The strict comparison keeps a sweep that ends
        // on a corner from adding it twice.
        fan.push_back(EdgePoint(start + sign * travelled));
    }
    fan.push_back(EdgePoint(start + sign * sweep));
    return fan;
}

} // namespace

std::vector<glm::vec2> ImageGeometry::FillShape(const Image& image) {
    if (image.type != ImageType::Filled) {
        return Quad({0.0f, 0.0f}, {1.0f, 1.0f});
    }
    const float amount = image.fillAmount();
    if (amount <= 0.0f) {
        return {};
    }
    switch (image.fillMethod) {
    case FillMethod::Horizontal:
        return image.fillOrigin == static_cast<int>(OriginHorizontal::Right)
                   ? Quad({1.0f - amount, 0.0f}, {1.0f, 1.0f})
                   : Quad({0.0f, 0.0f}, {amount, 1.0f});
    case FillMethod::Vertical:
        return image.fillOrigin == static_cast<int>(OriginVertical::Top)
                   ? Quad({0.0f, 1.0f - amount}, {1.0f, 1.0f})
                   : Quad({0.0f, 0.0f}, {1.0f, amount});
    case FillMethod::Radial360:
        if (amount >= 1.0f) {
            return Quad({0.0f, 0.0f}, {1.0f, 1.0f});
        }
        return Radial360(amount, image.fillOrigin, image.fillClockwise);
    }
    return {};
}

UIRect ImageGeometry::DrawnRect(const Image& image, const UIRect& rect, const glm::vec2& pivot) {
    const Sprite* sprite = image.sprite.Get();
    // Without a sprite, or with a side that is zero or negative, there is no usable ratio to
    // divide by, so the rectangle is returned unchanged.
    if (!image.preserveAspect || sprite == nullptr || sprite->rect.z <= 0.0f || sprite->rect.w <= 0.0f ||
        rect.width() <= 0.0f || rect.height() <= 0.0f) {
        return rect;
    }
    const float spriteRatio = sprite->rect.z / sprite->rect.w;
    const float rectRatio = rect.width() / rect.height();
    UIRect drawn = rect;
    // The sprite is wider than the rectangle, so width limits it: a 200x100 sprite in a 100x100
    // rectangle is drawn 50 high, and a pivot.y of 0.5 leaves 25 below it.
    if (spriteRatio > rectRatio) {
        const float height = rect.width() / spriteRatio;
        drawn.min.y = rect.min.y + (rect.height() - height) * pivot.y;
        drawn.max.y = drawn.min.y + height;
    } else {
        const float width = rect.height() * spriteRatio;
        drawn.min.x = rect.min.x + (rect.width() - width) * pivot.x;
        drawn.max.x = drawn.min.x + width;
    }
    return drawn;
}

float ImageGeometry::Area(const std::vector<glm::vec2>& fan) {
    double twice = 0.0;
    // Writing the bound as i + 1 avoids unsigned wrap-around on an empty fan; fewer than three
    // points give 0. The absolute value makes clockwise and counter-clockwise fans measure alike.
    for (std::size_t i = 1; i + 1 < fan.size(); ++i) {
        const glm::dvec2 a = glm::dvec2(fan[i] - fan[0]);
        const glm::dvec2 b = glm::dvec2(fan[i + 1] - fan[0]);
        twice += std::abs(a.x * b.y - a.y * b.x);
    }
    return static_cast<float>(twice * 0.5);
}

} // namespace engine
