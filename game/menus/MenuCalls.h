// MenuCalls: small helpers the menu screens share: the click sound, a scene change through the
// fade system (or the loading screen), and a call by name to a component's registered method,
// the way a scene button reaches it, for services whose type the menus do not link.
#pragma once

#include <string_view>

#include "engine/data/ComponentRegistry.h"
#include "game/foundation/Enums.h"

namespace engine {
class Component;
}

namespace menus {

// Plays the ButtonPressed effect when a sound controller exists.
void ButtonPressed();
// Plays the VirtualItemPurchased effect when a sound controller exists.
void PurchaseSound();
// Fades to `target`, or stores it in GameManager::NextSceneToLoad and fades to "LoadingScreen".
void LoadSceneThroughFade(Scenes target, bool throughLoadingScreen);
// Fades to the scene of that name.
void FadeTo(Scenes target);
// Calls `method` (registered by the component's Reflect) with `argument`; false when the
// component is null or has no such method.
bool CallByName(engine::Component* component, std::string_view method,
                const engine::PersistentArgument& argument = {});

} // namespace menus
