// Lumo_SplashScreen: the controller of the scene the game starts in. It fixes the frame rate,
// initialises the session (which loads or creates the save file), applies the saved volumes, makes
// sure the save holds one unlock record per player, plays the jingle, waits WaitTime seconds of
// real time and fades to NextScene. It is the only place that records the splash as the scene the
// game started from.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Ref.h"
#include "engine/ui/RawImage.h"
#include "game/foundation/Enums.h"

class Lumo_SplashScreen final : public engine::Behaviour {
public:
    // --- configured ------------------------------------------------------------------------------
    Scenes NextScene = Scenes::SplashScreen;
    float WaitTime = 3.0f; // real seconds, counted from the controller's initialisation
    // Shows the brand's logo (Lumo_BrandLogo fills it); the splash logic does not touch it.
    engine::Ref<engine::RawImage> BrandLogo;

    template <class V> void Reflect(V& v) {
        v.Field("NextScene", NextScene);
        v.Field("WaitTime", WaitTime);
        v.Field("BrandLogo", BrandLogo);
    }

protected:
    void Start() override;

private:
    // The subscriber of GameManager::OnGameInitialized; runs once, inside InitializeGame().
    void InitializeController();
    engine::Coroutine StartGame();
    void LoadNextScene();
};
