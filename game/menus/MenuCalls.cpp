#include "game/menus/MenuCalls.h"

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Debug.h"
#include "game/foundation/GameManager.h"
#include "game/sceneflow/FadeSystem.h"
#include "game/sceneflow/Lumo_SFXController.h"

namespace menus {

void ButtonPressed() {
    if (GameManager::IsSFXControllerAvailable()) {
        Lumo_SFXController::Instance()->PlaySingleSFX(SoundType::ButtonPressed);
    }
}

void PurchaseSound() {
    if (GameManager::IsSFXControllerAvailable()) {
        Lumo_SFXController::Instance()->PlaySingleSFX(SoundType::VirtualItemPurchased);
    }
}

void FadeTo(Scenes target) {
    FadeSystem* fade = FadeSystem::Instance();
    if (fade == nullptr) {
        engine::Debug::LogError("Menus: there is no fade system; cannot go to " +
                                std::string(engine::EnumToString(target)));
        return;
    }
    fade->LoadScene(std::string(engine::EnumToString(target)));
}

void LoadSceneThroughFade(Scenes target, bool throughLoadingScreen) {
    if (throughLoadingScreen) {
        GameManager::Instance().NextSceneToLoad = target;
        FadeTo(Scenes::LoadingScreen);
    } else {
        FadeTo(target);
    }
}

bool CallByName(engine::Component* component, std::string_view method, const engine::PersistentArgument& argument) {
    if (component == nullptr) {
        return false;
    }
    const engine::ComponentType* type = engine::ComponentRegistry::Get().Find(typeid(*component));
    const engine::MethodInfo* info = type != nullptr ? type->FindMethod(*component, method) : nullptr;
    if (info == nullptr) {
        return false;
    }
    info->invoke(*component, argument);
    return true;
}

} // namespace menus
