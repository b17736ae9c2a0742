// RawImage: a whole texture (a downloaded picture, a video's render target) over its rectangle.
#pragma once

#include <glm/vec4.hpp>

#include "engine/core/Ref.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Graphic.h"

namespace engine {

class RawImage final : public Graphic {
public:
    Ref<Texture> texture; // none: drawn in its colour
    // The part of the texture shown: x, y, width, height as fractions of the texture.
    glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};

    template <class V> void Reflect(V& v) {
        v.Field("texture", texture);
        ReflectGraphic(v);
        v.Field("uvRect", uvRect);
        v.Method("SetEnabled", static_cast<void (RawImage::*)(bool)>(&Behaviour::SetEnabled));
    }
};

} // namespace engine
