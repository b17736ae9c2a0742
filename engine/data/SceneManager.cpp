/*
 * Loads scenes one at a time by building each in a separate staging scene and then swapping it in
 * for the loaded ones. The SceneManager calls check the name and queue a request, which EarlyFrame
 * takes from the front, stages and activates: a plain load within one frame, an async one over at
 * least two. LoadSceneNow runs the same two steps at once, past the queue. An AsyncOperation is
 * shared by caller and request, and Finish wakes the coroutines parked on it.
 */
#include "engine/data/SceneManager.h"

#include <deque>
#include <filesystem>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/SceneFile.h"

namespace engine {

void AsyncOperation::await_suspend(SuspendedRoutine h) {
    // Finish signals this ticket later; a finished operation never gets here, since await_ready is
    // then true.
    waiters.push_back(World::Require().Coroutines().Park(h));
}

void AsyncOperation::Finish(bool ok, std::string message) {
    done = true;
    failure = !ok;
    errorText = std::move(message);
    // A failed load stays at progress 0, because staging fails before 0.9 is set.
    if (ok) {
        progressValue = 1.0f;
    }
    auto& scheduler = World::Require().Coroutines();
    for (const auto& ticket : waiters) {
        scheduler.Signal(ticket);
    }
    waiters.clear();
}

class SceneLoadService final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::SceneLoading;
    // `staged` stays null until Stage succeeds, which is how EarlyFrame tells a new request from
    // one waiting for activation. The pointers in `build` refer to objects of that staged scene.
    struct Request {
        std::string name;
        std::shared_ptr<AsyncOperation> operation; // null for LoadScene
        SceneData* staged = nullptr;
        SceneBuild build;
    };

    std::deque<Request> queue;
    Event<void(Scene, Scene)> activeSceneChanged;

    // A request still queued with a built scene was never activated, so its staging scene is
    // dropped here, provided there is still a world to do it.
    ~SceneLoadService() override {
        for (Request& r : queue) {
            if (r.staged != nullptr) {
                if (World* world = World::Current()) {
                    world->DiscardStagedScene(r.staged);
                }
            }
        }
    }

    void EarlyFrame() override {
        // One request per frame at the most; an async load held at 0.9 holds back the ones after it.
        if (queue.empty()) {
            return;
        }
        Request& r = queue.front();
        if (r.staged == nullptr) {
            if (!Stage(r)) {
                queue.pop_front();
                return;
            }
            if (r.operation) {
                r.operation->progressValue = 0.9f;
                return; // activation at the earliest next frame, once allowed
            }
        }
        if (r.operation && !r.operation->allowSceneActivation) {
            return;
        }
        // Off the queue before activation, so the destructor cannot discard a scene that has gone
        // live, and a load requested meanwhile simply joins the end.
        Request done = std::move(r);
        queue.pop_front();
        Activate(done);
    }

    bool Stage(Request& r) {
        World& world = World::Require();
        SceneData* staging = world.CreateScene(r.name, SceneKind::Staging);
        const auto file = ScenePath(r.name);
        staging->path = file.generic_string();
        try {
            r.build = BuildSceneFile(file, *staging);
        } catch (const std::exception& e) {
            // Discards the objects built so far; the loaded scenes have not been touched yet.
            world.DiscardStagedScene(staging);
            Debug::LogError(std::string("Scene '") + r.name + "' could not be loaded: " + e.what());
            if (r.operation) {
                r.operation->Finish(false, e.what());
            }
            return false;
        }
        r.staged = staging;
        return true;
    }

    void Activate(Request& r) {
        World& world = World::Require();
        // The handle is taken before the old scenes are unloaded, and is 0 when none was active.
        const Scene previous(world.ActiveScene() != nullptr ? world.ActiveScene()->handle : 0);
        for (SceneData* old : world.LoadedScenes()) {
            world.UnloadScene(old);
        }
        // Set before ActivateStagedScene, so GetActiveScene already answers with the new scene
        // while its objects wake.
        world.SetActiveScene(r.staged);
        world.ActivateStagedScene(r.staged, r.build.fileOrder);
        activeSceneChanged.Invoke(previous, Scene(r.staged->handle));
        if (r.operation) {
            r.operation->Finish(true);
        }
    }
};

namespace {
SceneLoadService& Loader() {
    return World::Require().Service<SceneLoadService>();
}

bool CheckName(std::string_view sceneName) {
    if (SceneManager::SceneExists(sceneName)) {
        return true;
    }
    Debug::LogError("Scene '" + std::string(sceneName) +
                    "' couldn't be loaded because it is not in the content folder (" +
                    ScenePath(sceneName).string() + ")");
    return false;
}
} // namespace

bool SceneManager::SceneExists(std::string_view sceneName) {
    // Only plain names reach the disk: "Menu" is looked up, while "a/Menu" and ".." are refused
    // here.
    if (sceneName.empty() || sceneName.find('/') != std::string_view::npos ||
        sceneName.find("..") != std::string_view::npos) {
        return false;
    }
    return std::filesystem::is_regular_file(ScenePath(sceneName));
}

void SceneManager::LoadScene(std::string_view sceneName) {
    if (!CheckName(sceneName)) {
        return;
    }
    Loader().queue.push_back(SceneLoadService::Request{std::string(sceneName), nullptr, nullptr, {}});
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view sceneName) {
    auto operation = std::make_shared<AsyncOperation>();
    if (!CheckName(sceneName)) {
        // The caller still gets an operation, already done, so co_await on it continues without
        // suspending.
        operation->Finish(false, "unknown scene '" + std::string(sceneName) + "'");
        return operation;
    }
    Loader().queue.push_back(SceneLoadService::Request{std::string(sceneName), operation, nullptr, {}});
    return operation;
}

bool SceneManager::LoadSceneNow(std::string_view sceneName) {
    if (!CheckName(sceneName)) {
        return false;
    }
    // Requests already in the queue stay there and are still carried out by later EarlyFrame
    // calls.
    SceneLoadService::Request request{std::string(sceneName), nullptr, nullptr, {}};
    SceneLoadService& loader = Loader();
    if (!loader.Stage(request)) {
        return false;
    }
    loader.Activate(request);
    return true;
}

Scene SceneManager::GetActiveScene() {
    SceneData* active = World::Require().ActiveScene();
    return Scene(active != nullptr ? active->handle : 0);
}

Scene SceneManager::GetSceneByName(std::string_view sceneName) {
    for (SceneData* s : World::Require().LoadedScenes()) {
        if (s->name == sceneName) {
            return Scene(s->handle);
        }
    }
    return Scene();
}

int SceneManager::sceneCount() {
    return static_cast<int>(World::Require().LoadedScenes().size());
}

Scene SceneManager::GetSceneAt(int index) {
    const auto loaded = World::Require().LoadedScenes();
    // With two scenes loaded, both 2 and -1 give a default Scene.
    if (index < 0 || static_cast<std::size_t>(index) >= loaded.size()) {
        return Scene();
    }
    return Scene(loaded[static_cast<std::size_t>(index)]->handle);
}

Event<void(Scene, Scene)>& SceneManager::activeSceneChanged() {
    return Loader().activeSceneChanged;
}

} // namespace engine
