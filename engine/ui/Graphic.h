// Graphic: the base of everything a canvas draws (Image, RawImage, Text). Plain data that the
// renderer reads each frame; only graphics under an active, enabled root Canvas are drawn or hit.
#pragma once

#include <glm/vec4.hpp>

#include "engine/core/Behaviour.h"

namespace engine {

class Canvas;

class Graphic : public Behaviour {
public:
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f}; // RGBA, 0..1
    // Whether the pointer can hit this graphic (and so the selectable at or above it).
    bool raycastTarget = true;

    // The root canvas above this graphic, or null when it is not under one.
    Canvas* canvas() const;

protected:
    Graphic() = default;

    template <class V> void ReflectGraphic(V& v) {
        v.Field("color", color);
        v.Field("raycastTarget", raycastTarget);
    }
};

} // namespace engine
