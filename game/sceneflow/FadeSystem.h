// FadeSystem: the single road by which screens change scene. LoadScene covers the screen with the
// fader, loads the named scene once the fader reports the screen covered, and uncovers it again.
// The fader (an animated full-screen overlay, chosen by the screen orientation) is a child of this
// component's object, which survives every scene load, so the fade-in after a load plays on the
// same fader as the fade-out.
//
// GameManager creates the one instance ("FadeSystem") when it is first touched; a second one
// destroys its own object at creation.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

namespace engine {
class Animator;
}

class FadeSystem final : public engine::Behaviour {
public:
    using onSceneLoaded = engine::Event<void()>;

    // Run when the fader reports the screen fully covered.
    onSceneLoaded OnSceneLoaded;

    // The live fade system, or null before GameManager made it.
    static FadeSystem* Instance();

    // Fades out and, when `sceneName` is given, loads that scene once the screen is covered; a
    // later name replaces a pending one. None fades out and in without a load of its own (unless
    // an earlier call left a name pending).
    void LoadScene(std::optional<std::string> sceneName);
    // Keeps the screen covered after the next fade-out until the active scene changes, then fades
    // in on the new scene. The loading screen asks for it before the fade that covers the
    // activation of its preloaded scene, so the old screen never shows again in between.
    void HoldCoveredUntilSceneChange();
    bool IsHoldingCovered() const { return holdCovered; }

protected:
    void Awake() override;

private:
    void LoadFader();
    void OnLoadSceneCompleted();
    void OnActiveSceneChanged();

    engine::Ref<engine::Animator> fadeAnim;
    std::optional<std::string> SceneName; // the scene waiting for the screen to be covered
    bool holdCovered = false;             // no fade-in before the next scene change
    bool coveredAndHeld = false;          // the fade-out ended while held: the fade-in waits
};
