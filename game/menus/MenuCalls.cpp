/*
 * Shared menu helpers that check for the sound controller or the fade system before using it, so a
 * missing service costs a sound or a scene change but not a null access.
 */
#include "game/menus/MenuCalls.h"

#include <string>

#include "engine/core/Debug.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/ISoundController.h"
#include "game/sceneflow/FadeSystem.h"

namespace menus {

void ButtonPressed() {
    if (GameManager::IsSFXControllerAvailable()) {
        ISoundController::Instance()->PlaySingleSFX(SoundType::ButtonPressed);
    }
}

void PurchaseSound() {
    if (GameManager::IsSFXControllerAvailable()) {
        ISoundController::Instance()->PlaySingleSFX(SoundType::VirtualItemPurchased);
    }
}

void FadeTo(Scenes target) {
    FadeSystem* fade = FadeSystem::Instance();
    if (fade == nullptr) {
        engine::Debug::LogError("Menus: there is no fade system; cannot go to " +
                                std::string(engine::EnumToString(target)));
        return;
    }
    // The enumerator's name is the scene name, so the two must be spelled alike.
    fade->LoadScene(std::string(engine::EnumToString(target)));
}

void LoadSceneThroughFade(Scenes target, bool throughLoadingScreen) {
    if (throughLoadingScreen) {
        // Set before the fade starts, because the loading screen reads this value to know which
        // scene to load.
        GameManager::Instance().NextSceneToLoad = target;
        FadeTo(Scenes::LoadingScreen);
    } else {
        FadeTo(target);
    }
}

} // namespace menus
