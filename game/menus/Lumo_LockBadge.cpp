/*
 * Every late update sets the picture's enabled flag to the inverse of the button's interactable
 * flag, so whatever locks or unlocks a button need not tell the badge.
 */
#include "game/menus/Lumo_LockBadge.h"

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

ENGINE_REGISTER_COMPONENT(Lumo_LockBadge)

void Lumo_LockBadge::LateUpdate() {
    engine::Image* picture = GetComponent<engine::Image>();
    const engine::Button* button = GetComponentInParent<engine::Button>();
    if (picture != nullptr && button != nullptr) {
        picture->SetEnabled(!button->interactable);
    }
}
