// MenuCalls: small helpers the menu screens share: the click and purchase sounds, and a scene
// change through the fade system (or the loading screen).
#pragma once

#include "game/foundation/Enums.h"

namespace menus {

// Plays the ButtonPressed effect when a sound controller exists.
void ButtonPressed();
// Plays the VirtualItemPurchased effect when a sound controller exists.
void PurchaseSound();
// Fades to `target`, or stores it in GameManager::NextSceneToLoad and fades to "LoadingScreen".
void LoadSceneThroughFade(Scenes target, bool throughLoadingScreen);
// Fades to the scene of that name.
void FadeTo(Scenes target);
} // namespace menus
