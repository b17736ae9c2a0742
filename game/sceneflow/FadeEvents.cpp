/*
 * Links the fader's animation to FadeSystem: the clip's call runs the queued callback, which
 * carries the scene change on.
 */
#include "game/sceneflow/FadeEvents.h"

#include "engine/data/ComponentRegistry.h"
#include "game/sceneflow/FadeSystem.h"

ENGINE_REGISTER_COMPONENT(FadeEvents)

void FadeEvents::OnFadeCompleted() {
    FadeSystem* fadeSystem = FadeSystem::Instance();
    if (fadeSystem != nullptr && !fadeSystem->OnSceneLoaded.Empty()) {
        fadeSystem->OnSceneLoaded.Invoke();
    }
}
