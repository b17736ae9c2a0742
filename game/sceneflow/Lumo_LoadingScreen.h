// Lumo_LoadingScreen: the controller of the scene between a menu (or a finished level) and the
// next heavy scene. It shows a bar or a spinning icon and the loading-screen ads, waits DelayTime
// seconds of game time, loads GameManager::NextSceneToLoad in the background with activation held
// back, drives the bar with a smoothed progress, and then fades and activates the loaded scene.
// On the way into "GamePlay" it cross-fades the music to the gameplay loop.
//
// The bar's feel is in its constants: it follows the real progress up to 0.8, then races to full
// (5 times the frame's time), counts as full at 0.98, and a held-back load is ready at 0.9; the
// fade is requested 1 second of game time before activation, and the fader holds the screen black
// until the loaded scene is in place.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"
#include "game/sceneflow/LoadingTypes.h"

namespace engine {
class AsyncOperation;
}

class Lumo_LoadingScreen final : public engine::Behaviour {
public:
    // --- configured ------------------------------------------------------------------------------
    float DelayTime = 3.0f; // game seconds before the background load starts
    LoadingTypes LoadingType = LoadingTypes::Bar;
    engine::Ref<engine::GameObject> LoadingBar;
    engine::Ref<engine::Image> LoadingBarFill; // its fill amount is the displayed progress
    engine::Ref<engine::GameObject> LoadingIcon;

    // --- runtime ---------------------------------------------------------------------------------
    std::shared_ptr<engine::AsyncOperation> Async; // null until the load starts
    bool LevelLoadComplete = false;                // activation has been started

    template <class V> void Reflect(V& v) {
        v.Field("DelayTime", DelayTime);
        v.Field("LoadingType", LoadingType);
        v.Field("LoadingBar", LoadingBar);
        v.Field("LoadingBarFill", LoadingBarFill);
        v.Field("LoadingIcon", LoadingIcon);
    }

protected:
    void Start() override;
    void Update() override;

private:
    void InitializeController();
    engine::Coroutine StartLevelLoad();
    engine::Coroutine ActivateLevel();
};
