/*
 * Switches the enter-truck button on and off through its enabled flag; while CarEnterButton is
 * unset, both calls do nothing.
 */
#include "game/delivery/TruckEnterExit.h"

#include "engine/data/ComponentRegistry.h"

ENGINE_REGISTER_COMPONENT(TruckEnterExit)

void TruckEnterExit::Start() {
    Hide();
}

void TruckEnterExit::Show() {
    if (CarEnterButton) {
        CarEnterButton->SetEnabled(true);
    }
}

void TruckEnterExit::Hide() {
    if (CarEnterButton) {
        CarEnterButton->SetEnabled(false);
    }
}
