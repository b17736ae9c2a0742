/*
 * Fills the RawImage on its own object with the brand's logo, once, in Awake. The image is looked
 * up first, as there is no use for a logo without it. Either one missing gives a warning and an
 * early return.
 */
#include "game/sceneflow/Lumo_BrandLogo.h"

#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/texture/Texture.h"
#include "engine/ui/RawImage.h"
#include "game/foundation/LumoSettings.h"

ENGINE_REGISTER_COMPONENT(Lumo_BrandLogo)

void Lumo_BrandLogo::Awake() {
    engine::RawImage* image = GetComponent<engine::RawImage>();
    if (image == nullptr) {
        engine::Debug::LogWarning("Lumo_BrandLogo on '" + gameObject().name +
                                  "': there is no RawImage to fill");
        return;
    }
    engine::Texture2D* logo = LumoSettings::GetBrandLogo();
    if (logo == nullptr) {
        engine::Debug::LogWarning("Lumo_BrandLogo: no logo for the brand \"" +
                                  std::string(engine::EnumToString(LumoSettings::GetBrand())) +
                                  "\" under Quorvane/BrandLogo/");
        // Disables the image component alone, so the object itself stays active.
        image->SetEnabled(false);
        return;
    }
    image->texture = engine::Ref<engine::Texture>(logo);
}
