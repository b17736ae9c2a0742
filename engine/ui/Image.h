// Image: a sprite (or a plain colour when there is none) stretched over its rectangle; with type
// Filled only the fillAmount part of it is drawn, swept horizontally, vertically or around the
// centre (ImageGeometry turns that into a shape for the renderer).
#pragma once

#include "engine/core/Ref.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Enums.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image final : public Graphic {
public:
    Ref<Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // An OriginHorizontal, OriginVertical or Origin360 value, depending on fillMethod.
    int fillOrigin = 0;
    bool fillClockwise = true; // for Radial360
    bool preserveAspect = false;

    // Always within 0..1: values outside are clamped, NaN reads as 0.
    float fillAmount() const;
    void SetFillAmount(float amount);

    template <class V> void Reflect(V& v) {
        v.Field("sprite", sprite);
        ReflectGraphic(v);
        v.Field("type", type);
        v.Field("fillMethod", fillMethod);
        v.Field("fillOrigin", fillOrigin);
        v.Field("fillAmount", fill);
        v.Field("fillClockwise", fillClockwise);
        v.Field("preserveAspect", preserveAspect);
        v.Method("SetFillAmount", &Image::SetFillAmount);
        v.Method("SetEnabled", static_cast<void (Image::*)(bool)>(&Behaviour::SetEnabled));
    }

private:
    float fill = 1.0f; // as configured; read through fillAmount()
};

} // namespace engine
