/*
 * Switches the active flag of the object carrying the component, one fixed state per method.
 */
#include "game/gameplay/PanelSwitch.h"

#include "engine/core/GameObject.h"
#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT(Lumo_PanelSwitch)

void Lumo_PanelSwitch::Show() {
    gameObject().SetActive(true);
}

void Lumo_PanelSwitch::Hide() {
    gameObject().SetActive(false);
}
