// Canvas: the root of a screen-space user interface. Its rectangle is the whole screen in canvas
// units; the scaler fields decide how many pixels a unit is, so that one layout made for a
// reference resolution (landscape or portrait) fits any screen.
//
// Canvases are drawn, and hit by the pointer, in order of sortingOrder (higher on top), then in
// hierarchy order. A Canvas below another canvas is laid out and drawn as part of its root canvas
// (its own sortingOrder is not used); disabling it hides its subtree.
#pragma once

#include <glm/vec2.hpp>

#include "engine/core/Behaviour.h"
#include "engine/ui/Enums.h"

namespace engine {

class Canvas final : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    CanvasScaleMode uiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    float scaleFactor = 1.0f; // with ConstantPixelSize
    glm::vec2 referenceResolution{1280.0f, 720.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f; // 0 follows the width, 1 the height

    template <class V> void Reflect(V& v) {
        v.Field("renderMode", renderMode);
        v.Field("sortingOrder", sortingOrder);
        v.Field("uiScaleMode", uiScaleMode);
        v.Field("scaleFactor", scaleFactor);
        v.Field("referenceResolution", referenceResolution);
        v.Field("screenMatchMode", screenMatchMode);
        v.Field("matchWidthOrHeight", matchWidthOrHeight);
    }

    // Pixels per canvas unit for the current screen (always positive).
    float ScaleFactor() const;
    static float ScaleFactorFor(const glm::vec2& screen, CanvasScaleMode mode, float constantFactor,
                                const glm::vec2& reference, ScreenMatchMode match, float matchWidthOrHeight);
    // The canvas in canvas units (the screen divided by the scale factor).
    glm::vec2 Size() const;

    // True when no object above this one carries a Canvas.
    bool isRootCanvas() const;
    // The topmost canvas at or above this one.
    Canvas* rootCanvas();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace engine
