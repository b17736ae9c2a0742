/*
 * Converts between screen pixels and canvas units, finds a canvas's place among nested canvases,
 * and enlists it with the event system while it is enabled. ScaleFactor passes the current screen
 * and the canvas's own fields to the static ScaleFactorFor, and Size divides the screen by the
 * result, so both follow a screen change without any cached state.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"

namespace engine {

float Canvas::ScaleFactorFor(const glm::vec2& screen, CanvasScaleMode mode, float constantFactor,
                             const glm::vec2& reference, ScreenMatchMode match, float matchWeight) {
    // A zero or negative factor would fold the layout onto a point; fall back to one pixel per unit.
    auto usable = [](float f) { return std::isfinite(f) && f > 0.0f ? f : 1.0f; };
    if (mode == CanvasScaleMode::ConstantPixelSize) {
        return usable(constantFactor);
    }
    if (reference.x <= 0.0f || reference.y <= 0.0f) {
        return 1.0f;
    }
    const float ratioX = screen.x / reference.x;
    const float ratioY = screen.y / reference.y;
    // With a 2560 by 360 screen and a 1280 by 720 reference the ratios are 2 and 0.5: Expand gives
    // 0.5, Shrink gives 2, and an even blend gives 2 to the power of (1 - 1) / 2, which is 1.
    switch (match) {
    case ScreenMatchMode::Expand:
        return usable(std::min(ratioX, ratioY));
    case ScreenMatchMode::Shrink:
        return usable(std::max(ratioX, ratioY));
    case ScreenMatchMode::MatchWidthOrHeight:
        break;
    }
    // Blending in log space makes 0.5 treat halving one side and doubling the other as no change.
    const float weight = std::clamp(matchWeight, 0.0f, 1.0f);
    const float logScale = std::log2(ratioX) * (1.0f - weight) + std::log2(ratioY) * weight;
    // A screen side of zero makes the logarithm infinite, and the blend then ends as 0, infinity
    // or NaN; usable() turns each into 1.
    return usable(std::exp2(logScale));
}

float Canvas::ScaleFactor() const {
    return ScaleFactorFor(Screen::size(), uiScaleMode, scaleFactor, referenceResolution, screenMatchMode,
                          matchWidthOrHeight);
}

glm::vec2 Canvas::Size() const {
    return Screen::size() / ScaleFactor();
}

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (t->gameObject().GetComponent<Canvas>() != nullptr) {
            return false;
        }
    }
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    for (Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) {
            // The walk goes on after a match, so the last canvas found is the topmost.
            root = c;
        }
    }
    return root;
}

void Canvas::OnEnable() {
    World::Require().Service<EventSystem>().RegisterCanvas(*this);
}

void Canvas::OnDisable() {
    // Looks the service up and tolerates its absence: without an event system there is no
    // registration to withdraw.
    if (EventSystem* events = World::Require().FindService<EventSystem>()) {
        events->UnregisterCanvas(*this);
    }
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::Canvas, "Canvas")
