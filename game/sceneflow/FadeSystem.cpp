/*
 * Runs a scene change as a chain of steps. LoadScene triggers the fade-out and puts
 * OnLoadSceneCompleted on the OnSceneLoaded event, which FadeEvents invokes once the screen is
 * covered. The handler then loads the pending scene, takes itself off the event and triggers the
 * fade-in. A hold must be requested before the screen is covered; it moves that fade-in to
 * OnActiveSceneChanged.
 */
#include "game/sceneflow/FadeSystem.h"

#include <string_view>
#include <utility>

#include "engine/animation/Animator.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Instantiate.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneManager.h"
#include "game/foundation/SharedUtils.h"

ENGINE_REGISTER_COMPONENT(FadeSystem)

namespace {

engine::PersistentSingleton<FadeSystem> singleton;

std::string_view FaderPath(Orientation orientation) {
    return orientation == Orientation::Portrait ? "Quorvane/FadeSystem/Fader (Portrait)"
                                                : "Quorvane/FadeSystem/Fader (Landscape)";
}

} // namespace

FadeSystem* FadeSystem::Instance() {
    return singleton.Get();
}

void FadeSystem::Awake() {
    // A second instance stops here, before it can build another fader or subscribe to scene
    // changes.
    if (!singleton.Claim(*this)) {
        return;
    }
    LoadFader();
    engine::SceneManager::activeSceneChanged().Add(
        [this](engine::Scene, engine::Scene) { OnActiveSceneChanged(); }, this);
}

void FadeSystem::HoldCoveredUntilSceneChange() {
    holdCovered = true;
}

void FadeSystem::OnActiveSceneChanged() {
    if (!holdCovered) {
        return;
    }
    // Either order works. If the scene changes before the fade-out ends, clearing the hold here
    // lets OnLoadSceneCompleted fade in itself; if it changes afterwards, coveredAndHeld says that
    // a fade-in is still owed.
    holdCovered = false;
    if (coveredAndHeld) {
        coveredAndHeld = false;
        if (engine::Animator* animator = fadeAnim.Get()) {
            animator->SetTrigger("FadeIn");
        }
    }
}

void FadeSystem::LoadFader() {
    const std::string_view path = FaderPath(SharedUtils::GameOrientation);
    const engine::GameObject* prefab = engine::Resources::Load<engine::GameObject>(path);
    if (prefab != nullptr) {
        engine::Instantiate(*prefab, &transform());
    }
    // Searched even when the prefab did not load, so an animator already under this object serves
    // as well.
    fadeAnim = GetComponentInChildren<engine::Animator>();
    if (!fadeAnim) {
        // Without a fader the screens still change scene, only without a fade (see LoadScene).
        engine::Debug::LogError("FadeSystem: the fader \"" + std::string(path) +
                                "\" is missing or has no animator; scenes will change without a fade");
    }
}

void FadeSystem::LoadScene(std::optional<std::string> sceneName) {
    if (engine::Animator* animator = fadeAnim.Get()) {
        animator->SetTrigger("FadeOut");
    }
    if (sceneName) {
        SceneName = std::move(sceneName);
    }
    // Must come before the branch below, which invokes the event at once when there is no fader.
    OnSceneLoaded.Add(this, &FadeSystem::OnLoadSceneCompleted);
    if (!fadeAnim) {
        // No fader will ever report the screen covered: complete now, so the flow goes on.
        OnSceneLoaded.Invoke();
    }
}

void FadeSystem::OnLoadSceneCompleted() {
    if (SceneName) {
        engine::SceneManager::LoadScene(*SceneName);
    }
    OnSceneLoaded.Remove(this, &FadeSystem::OnLoadSceneCompleted);
    // Cleared so that a later LoadScene without a name does not load this scene again.
    SceneName.reset();
    if (holdCovered) {
        coveredAndHeld = true; // OnActiveSceneChanged fades in
        return;
    }
    if (engine::Animator* animator = fadeAnim.Get()) {
        animator->SetTrigger("FadeIn");
    }
}
