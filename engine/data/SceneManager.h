// SceneManager: scenes loaded by name from content/scenes/<Name>.scene.json.
//
// LoadScene(name) happens at the start of the next frame: the loaded scenes (not the persistent
// one) get OnDisable/OnDestroy, the new scene is built and gets Awake/OnEnable in file order, and
// activeSceneChanged fires. LoadSceneAsync builds the scene in the background of the frame loop;
// its progress stops at 0.9 until allowSceneActivation is true. A broken file loads nothing and
// leaves the current scene as it was.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/CoroutineScheduler.h"
#include "engine/core/Event.h"
#include "engine/core/Scene.h"

namespace engine {

class AsyncOperation {
public:
    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    float progress() const { return progressValue; }
    bool isDone() const { return done; }
    // True when the load could not happen (unknown scene or broken file); isDone is then true too.
    bool failed() const { return failure; }
    const std::string& error() const { return errorText; }
    bool allowSceneActivation = true;

    // co_await op: resumes in the coroutine pass after the scene is active (or the load failed).
    bool await_ready() const noexcept { return done; }
    void await_suspend(SuspendedRoutine h);
    void await_resume() const noexcept {}

private:
    friend class SceneLoadService;
    friend class SceneManager;
    void Finish(bool ok, std::string message = {});
    float progressValue = 0.0f;
    bool done = false;
    bool failure = false;
    std::string errorText;
    std::vector<CoroutineScheduler::Ticket> waiters;
};

// co_await SceneManager::LoadSceneAsync(name): the awaiter holds the operation, so the temporary
// may be awaited directly.
struct AsyncOperationAwaiter {
    std::shared_ptr<AsyncOperation> operation;
    bool await_ready() const noexcept { return operation->await_ready(); }
    void await_suspend(SuspendedRoutine h) { operation->await_suspend(h); }
    void await_resume() const noexcept {}
};
inline AsyncOperationAwaiter operator co_await(std::shared_ptr<AsyncOperation> operation) {
    return AsyncOperationAwaiter{std::move(operation)};
}

class SceneManager {
public:
    static void LoadScene(std::string_view sceneName);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view sceneName);
    static Scene GetActiveScene();
    static Scene GetSceneByName(std::string_view sceneName);
    static int sceneCount();
    static Scene GetSceneAt(int index);
    static bool SceneExists(std::string_view sceneName);
    // (previous active scene, new active scene); the previous one is already unloaded.
    static Event<void(Scene, Scene)>& activeSceneChanged();
    // Builds and activates a scene file at once (program start-up and tests); false on error.
    static bool LoadSceneNow(std::string_view sceneName);
};

} // namespace engine
