// Lumo_BrandLogo: puts the publishing brand's logo (LumoSettings::GetBrandLogo, the picture at
// "Quorvane/BrandLogo/<brand>") into the RawImage of its object when it is created, so that a
// scene shows whichever brand the project settings name. Without a logo the image is hidden rather
// than drawn as a blank rectangle.
#pragma once

#include "engine/core/Behaviour.h"

class Lumo_BrandLogo final : public engine::Behaviour {
public:
    template <class V> void Reflect(V&) {}

protected:
    void Awake() override;
};
