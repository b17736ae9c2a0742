// World: everything that lives for the whole process of the game: scenes and their objects, the
// frame loop, time, coroutines, the log, per-world statics and the engine services (physics, web,
// audio, ...). A test that creates a fresh World gets a fresh process: nothing leaks between tests.
//
// Sections: configuration; frame loop; objects and hierarchy; scenes; statics; services.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/CoroutineScheduler.h"
#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace engine {

class Behaviour;
class Collider;
class Component;
struct ComponentKind;
class GameObject;
class Transform;

struct WorldConfig {
    std::filesystem::path contentRoot = "content";
    // Where saves and preferences go; empty means the user's data home ("$XDG_DATA_HOME/lumoworks").
    std::filesystem::path persistentDataPath;
    bool headless = true;
    bool consoleLog = true;
    std::shared_ptr<Clock> clock; // default: a ManualClock at 60 frames per second
};

struct ApplicationState {
    std::string version = "1.0.0";
    std::string productName = "Lumo Truck Delivery";
    std::string companyName = "Quorvane";
    int targetFrameRate = -1;
    bool quitRequested = false;
    bool paused = false;
    std::vector<std::string> openedUrls;
};

// Where an engine service runs within each phase of the frame. Services run in slot order whatever
// order they were first used in, so that (say) an animated door moves after the physics step of its
// frame whether the door or a rigidbody came first in the scene file. Each service type names its
// slot as `static constexpr ServiceSlot kSlot`.
enum class ServiceSlot : std::uint8_t {
    SceneLoading, // early: a requested scene load is staged or activated
    Input,        // early: device state of the frame; end: per-frame input is cleared
    Platform,     // early: callbacks of the platform's stand-ins
    Web,          // early: finished web requests wake their routines
    Physics,      // fixed step: simulation and triggers; animate: interpolated poses
    Animation,    // fixed step: physics-driven animators, after the simulation; animate: the rest, IK
    Video,        // animate: video players advance
    Ui,           // pointer and selection state of the canvases
    Audio,        // early: clips finishing; end: the mixer's bookkeeping
    Render,       // render: drawing (windowed only)
    Storage,      // player preferences: written back when the world shuts down
    Assets,       // caches of loaded and runtime assets: no per-frame work, shut down last
    Tests,        // services that tests define, after every engine one
};

// An engine service hooked into the frame order. Services are created on first use, one per world,
// and each phase calls them in ServiceSlot order (first use breaks ties within one slot).
class WorldService {
public:
    virtual ~WorldService() = default;
    virtual void EarlyFrame() {} // after a pending scene load: finished web requests are collected
    virtual void FixedStep() {}  // after the FixedUpdate hooks of each fixed step: physics, triggers
    virtual void Animate() {}    // after the coroutine pass: animators, animation events, IK
    virtual void Render() {}     // after LateUpdate: drawing (windowed only)
    virtual void EndFrame() {}   // after deferred destroys: flushing, bookkeeping
    virtual void Shutdown() {}   // the world is closing, objects still exist
};

class World {
public:
    explicit World(WorldConfig config = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world in force (the most recently created one that still exists), or null. Inline: every
    // per-world static, time query and wait goes through it.
    static World* Current() { return current; }
    // The world in force; aborts with a clear message when there is none.
    static World& Require() {
        if (current == nullptr) [[unlikely]] {
            NoWorld();
        }
        return *current;
    }
    // Distinguishes worlds that happen to reuse an address.
    std::uint64_t Serial() const { return serial; }

    // The loader hook: the data layer's component registry (the names that scene files use) plugs
    // in here when it is first used, so that core never calls into data. Until then, and in programs
    // without a registry, every kind is null. Process-wide, like the registry: type metadata, not
    // game state.
    using ComponentKindLookup = const ComponentKind* (*)(const std::type_info& type);
    static void SetComponentKindLookup(ComponentKindLookup lookup) { kindLookup = lookup; }
    static const ComponentKind* KindOf(const std::type_info& type) {
        return kindLookup != nullptr ? kindLookup(type) : nullptr;
    }

    // --- configuration -------------------------------------------------------------------------
    const WorldConfig& Config() const { return config; }
    const std::filesystem::path& ContentRoot() const { return config.contentRoot; }
    const std::filesystem::path& PersistentDataPath() const { return persistentPath; }
    ApplicationState& App() { return app; }
    Logger& Log() { return logger; }
    TimeState& TimeValues() { return timeState; }
    CoroutineScheduler& Coroutines() { return scheduler; }
    Clock& FrameClock() { return *config.clock; }

    // --- frame loop ----------------------------------------------------------------------------
    // One frame with the clock's delta, or with an explicit real delta.
    void Step();
    void Step(double realDeltaSeconds);

    // --- objects and hierarchy (used by GameObject, Transform, Behaviour and the loaders) -------
    GameObject* CreateGameObject(std::string name, SceneData* scene, bool rectTransform = false);
    void Reparent(GameObject& object, GameObject* newParent);
    std::vector<GameObject*>& RootsOf(const GameObject& rootObject);
    // Runs OnEnable/OnDisable/Awake as the activity of `root`'s subtree has changed.
    void ApplyActivity(GameObject& root);
    // Awake/OnEnable (or OnDisable) of one behaviour after its own state or its object's changed.
    void ApplyBehaviourState(Behaviour& behaviour, bool objectActive);
    void DestroyDeferred(Object& object);
    void DestroyNow(Object& object);
    void MarkDontDestroyOnLoad(GameObject& object);
    // Changes the scene record of one object (not its children, not the roots list).
    void MoveToScene(GameObject& object, SceneData* scene);
    std::size_t ObjectCount() const { return objects.size(); }
    void BroadcastApplicationPause(bool paused);
    void RemoveFromHookListsOf(Behaviour& behaviour) { RemoveFromHookLists(behaviour); }
    // For engine services: the hooks that only services call (physics triggers, the IK pass).
    // Each skips a behaviour that is not active and enabled, and logs an exception it throws.
    static void SendTriggerEnter(Behaviour& behaviour, Collider& other);
    static void SendTriggerExit(Behaviour& behaviour, Collider& other);
    static void SendAnimatorIK(Behaviour& behaviour, int layer);

    // --- scenes --------------------------------------------------------------------------------
    SceneData* CreateScene(std::string name, SceneKind kind);
    SceneData* FindScene(int handle) const;
    SceneData* ActiveScene() const { return activeScene; }
    SceneData* PersistentScene() const { return persistentScene; }
    SceneData* HiddenScene() const { return hiddenScene; }
    void SetActiveScene(SceneData* scene);
    // Loaded scenes in load order (not the persistent, staging or hidden ones).
    std::vector<SceneData*> LoadedScenes() const;
    // Tears down every object of `scene` with their hooks, then forgets the scene.
    void UnloadScene(SceneData* scene);
    // Makes a staged scene a loaded one: Awake/OnEnable in the order of `fileOrder`.
    void ActivateStagedScene(SceneData* scene, const std::vector<GameObject*>& fileOrder);
    // Deletes a staged scene's objects without hooks (a load that failed half-way).
    void DiscardStagedScene(SceneData* scene);

    // --- per-world statics -----------------------------------------------------------------------
    // The value under `key`, built in place by `make()` on first use (so move-only values such as
    // a unique_ptr need no copy). Destroyed with the world, in the reverse order of first use.
    template <class T, class Make> T& StaticSlot(const void* key, Make&& make) {
        auto it = statics.find(key);
        if (it == statics.end()) {
            it = statics.emplace(key, std::make_unique<StaticBox<T>>(std::forward<Make>(make))).first;
            staticOrder.push_back(key);
        }
        return static_cast<StaticBox<T>*>(it->second.get())->value;
    }

    // --- services ------------------------------------------------------------------------------
    // The world's service of type S, created on first use and kept in its slot's place.
    template <class S> S& Service() {
        static_assert(
            requires { requires std::is_same_v<std::remove_cv_t<decltype(S::kSlot)>, ServiceSlot>; },
            "A world service declares where it runs: static constexpr ServiceSlot kSlot = ...;");
        auto it = services.find(typeid(S));
        if (it != services.end()) {
            return static_cast<S&>(*it->second);
        }
        auto created = std::make_unique<S>();
        S& ref = *created;
        InsertService(std::move(created), typeid(S), S::kSlot);
        return ref;
    }
    template <class S> S* FindService() const {
        auto it = services.find(typeid(S));
        return it == services.end() ? nullptr : static_cast<S*>(it->second.get());
    }

    // Hook counts for benchmarks and tests.
    std::size_t UpdateListSize() const { return hookLists[0].items.size(); }
    std::size_t FixedUpdateListSize() const { return hookLists[1].items.size(); }
    std::size_t LateUpdateListSize() const { return hookLists[2].items.size(); }

    detail::HandleTable& Handles() { return handles; }

private:
    [[noreturn]] static void NoWorld();
    static inline World* current = nullptr;
    static inline ComponentKindLookup kindLookup = nullptr;
    struct StaticBase {
        virtual ~StaticBase() = default;
    };
    template <class T> struct StaticBox final : StaticBase {
        template <class Make> explicit StaticBox(Make&& make) : value(std::forward<Make>(make)()) {}
        T value;
    };
    struct HookList {
        std::vector<Behaviour*> items;
        std::size_t holes = 0;
    };
    enum HookKind { kUpdateList = 0, kFixedList = 1, kLateList = 2 };

    template <class F> void RunHookList(HookKind kind, std::uint8_t unusedBit, F&& call);
    void CompactHookList(HookKind kind);
    void AddToHookLists(Behaviour& behaviour);
    void RemoveFromHookLists(Behaviour& behaviour);
    void RunPendingStarts();
    void RunDeferredDestroys();
    void TearDown(GameObject& root);
    void DestroyComponentNow(Component& component);
    void CollectSubtree(GameObject& root, std::vector<GameObject*>& out);
    void DeleteObject(GameObject* object, bool mayBeRoot = true);
    void ForEachService(void (WorldService::*phase)());
    void InsertService(std::unique_ptr<WorldService> service, std::type_index type, ServiceSlot slot);

    WorldConfig config;
    std::filesystem::path persistentPath;
    std::uint64_t serial;
    World* previous;

    // The handle table is declared first so that it is destroyed last.
    detail::HandleTable handles;
    Logger logger;
    TimeState timeState;
    double fixedAccumulator = 0.0;
    ApplicationState app;
    CoroutineScheduler scheduler;

    std::vector<std::unique_ptr<GameObject>> objects;
    std::vector<std::unique_ptr<SceneData>> scenes;
    SceneData* activeScene = nullptr;
    SceneData* persistentScene = nullptr;
    SceneData* hiddenScene = nullptr;
    int nextSceneHandle = 1;

    HookList hookLists[3];
    std::vector<Ref<Behaviour>> startQueue;
    std::vector<Ref<Behaviour>> startScratch;
    std::vector<Ref<GameObject>> pendingObjectDestroys;
    std::vector<Ref<Component>> pendingComponentDestroys;
    bool shuttingDown = false;

    std::unordered_map<const void*, std::unique_ptr<StaticBase>> statics;
    std::vector<const void*> staticOrder;
    std::unordered_map<std::type_index, std::unique_ptr<WorldService>> services;
    struct PlacedService {
        ServiceSlot slot;
        WorldService* service;
    };
    std::vector<PlacedService> serviceOrder; // sorted by slot, then by first use
    std::vector<WorldService*> servicePass;  // the services a phase calls (a copy: phases create more)
};

} // namespace engine
