/*
 * Runs a game world: it advances time one frame per Step, calls the hooks of behaviours and
 * services in a fixed order, and owns scenes and game objects from creation to teardown. Objects
 * live in one owning vector, while scenes, parents and hook lists hold plain pointers to them, so
 * creating, reparenting and destroying must keep these views in agreement. Hooks may create,
 * disable or destroy almost anything, which is why loops that call them mostly walk copies made of
 * Refs and look each entry up again. Destruction is usually deferred: objects are marked at once
 * and torn down near the end of the frame.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace detail {
// Moves together with World::current: the constructor points it at the new world's table, and the
// destructor hands it back to the previous world's table, or to null.
HandleTable* currentHandles = nullptr;
}

namespace {
std::uint64_t nextWorldSerial = 1;

// An unset variable and an empty one are treated alike and fall through to the next choice. With
// XDG_DATA_HOME empty and HOME=/home/ann, the result lies under /home/ann/.local/share.
std::filesystem::path DefaultDataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "lumoworks";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "lumoworks";
    }
    return std::filesystem::temp_directory_path() / "lumoworks";
}

// Removes the one occurrence of `item` (roots and children lists hold each object once), looking
// from the back: objects are mostly parented right after they are created and torn down last first,
// so this is O(1) there, where a front-to-back remove scanned the whole list every time.
template <class T> void EraseOne(std::vector<T*>& list, const T* item) {
    // The test happens before the decrement, so a list of three visits 2, 1, 0 and an empty list
    // ends at once without the unsigned index wrapping. An item that is not in the list leaves it
    // unchanged.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i] == item) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Hooks are the game's code: an exception in one is logged and the frame goes on.
template <class F> void Guarded(const char* hook, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Debug::LogError(std::string("Exception in ") + hook + ": " + e.what());
    } catch (...) {
        // Something thrown that is not a std::exception carries no message to read, so only the
        // hook's name is logged.
        Debug::LogError(std::string("Exception in ") + hook);
    }
}
} // namespace

// Worlds nest like a stack: each remembers the one that was current and puts it back when
// destroyed. They therefore have to be destroyed newest first.
World::World(WorldConfig worldConfig)
    : config(std::move(worldConfig)), serial(nextWorldSerial++), previous(current) {
    current = this;
    detail::currentHandles = &handles;
    // Step() and FrameClock() dereference the clock without a check, so it must be set from here
    // on.
    if (!config.clock) {
        config.clock = std::make_shared<ManualClock>();
    }
    if (config.consoleLog) {
        logger.AddSink(std::make_shared<ConsoleLogSink>());
    }
    persistentPath = config.persistentDataPath.empty() ? DefaultDataHome() : config.persistentDataPath;
    // The error_code overload reports a failure through ec instead of throwing, and ec is not
    // read, so a world comes up even where the directory cannot be created.
    std::error_code ec;
    std::filesystem::create_directories(persistentPath, ec);

    // Handles count from 1, so these three scenes get 1, 2 and 3. The active scene must exist
    // before objects do, because CreateGameObject falls back to it when given no scene.
    activeScene = CreateScene("Untitled", SceneKind::Loaded);
    persistentScene = CreateScene("DontDestroyOnLoad", SceneKind::Persistent);
    hiddenScene = CreateScene("Resources", SceneKind::Hidden);
}

// Teardown runs from the most dependent to the least: services shut down while objects still
// exist, scenes end with their hooks, leftover objects are deleted, and only then do statics,
// services and scene records go. Restoring the previous world comes last, so code run by the
// earlier steps still finds this one as current.
World::~World() {
    shuttingDown = true;
    for (std::size_t i = 0; i < serviceOrder.size(); ++i) { // shutting down may create services
        WorldService* service = serviceOrder[i].service;
        // Creating a service inserts into serviceOrder and may reallocate it. The index and the
        // copied service pointer survive that, where an iterator or a reference into the vector
        // would not.
        Guarded("service shutdown", [&] { service->Shutdown(); });
    }
    // Loaded and persistent scenes end with their hooks, as on quit.
    for (SceneData* scene : LoadedScenes()) {
        // LoadedScenes returned a separate vector, so UnloadScene can erase the scene's record
        // from the member list during this walk.
        UnloadScene(scene);
    }
    UnloadScene(persistentScene);
    persistentScene = nullptr;
    activeScene = nullptr;
    // Objects left over, such as those in the hidden scene, are deleted without OnDisable or
    // OnDestroy being called from here. Taking the last one each time spares DeleteObject its
    // swap.
    while (!objects.empty()) {
        DeleteObject(objects.back().get());
    }
    scheduler.Clear();
    // Statics and services may hold objects whose destructors still log: the world stays current.
    for (auto it = staticOrder.rbegin(); it != staticOrder.rend(); ++it) {
        // Erasing key by key fixes the order of destruction; clearing the unordered_map in one go
        // would leave that order unspecified.
        statics.erase(*it);
    }
    // Destruction goes backwards through the slots, opposite to the Shutdown pass above. The map
    // is keyed by type while serviceOrder holds only pointers, hence the inner search by address.
    for (auto it = serviceOrder.rbegin(); it != serviceOrder.rend(); ++it) {
        for (auto s = services.begin(); s != services.end(); ++s) {
            if (s->second.get() == it->service) {
                services.erase(s);
                break;
            }
        }
    }
    // Game objects keep raw pointers to their scene record, so the records may be freed only after
    // the objects.
    scenes.clear();
    current = previous;
    detail::currentHandles = previous != nullptr ? &previous->handles : nullptr;
}

void World::NoWorld() {
    std::fputs("engine: no World exists; create an engine::World before using engine objects\n", stderr);
    std::abort();
}

// --- frame loop ----------------------------------------------------------------------------------

void World::Step() {
    Step(config.clock->NextFrameDelta());
}

// Calls one frame hook on the behaviours that were in the list when the pass began. A behaviour
// whose unusedHooks contains unusedBit after its call loses its entry, so later frames no longer
// pay for a hook it does not use.
template <class F> void World::RunHookList(HookKind kind, std::uint8_t unusedBit, F&& call) {
    HookList& list = hookLists[kind];
    // Behaviours enabled during the loop are appended and wait for the next frame; removed ones
    // leave a null hole that is compacted afterwards.
    const std::size_t count = list.items.size();
    for (std::size_t i = 0; i < count; ++i) {
        Behaviour* b = list.items[i];
        // Behaviours join the hook lists when they are enabled, which is before their Start.
        // Skipping those not yet started keeps Start ahead of the first Update, FixedUpdate or
        // LateUpdate.
        if (b == nullptr || !b->started) {
            continue;
        }
        Guarded("a frame hook", [&] { call(*b); });
        if ((b->unusedHooks & unusedBit) != 0 && i < list.items.size() && list.items[i] == b) {
            list.items[i] = nullptr;
            b->listIndex[kind] = -1;
            ++list.holes;
        }
    }
    // Compacting moves entries to lower positions, so it waits until the loop has finished; done
    // earlier, the loop index would pass over behaviours.
    if (list.holes > 0) {
        CompactHookList(kind);
    }
}

// Closes the holes in place and keeps the order of the rest. [A, null, B] becomes [A, B], with B's
// listIndex going from 2 to 1 so that RemoveFromHookLists still finds it.
void World::CompactHookList(HookKind kind) {
    HookList& list = hookLists[kind];
    std::size_t out = 0;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        if (Behaviour* b = list.items[i]) {
            b->listIndex[kind] = static_cast<std::int32_t>(out);
            list.items[out++] = b;
        }
    }
    list.items.resize(out);
    list.holes = 0;
}

void World::AddToHookLists(Behaviour& b) {
    // The order of these bits must match HookKind: 0 is update, 1 fixed, 2 late. The same number
    // indexes hookLists and listIndex.
    const std::uint8_t bits[3] = {Behaviour::kUpdate, Behaviour::kFixedUpdate, Behaviour::kLateUpdate};
    for (int k = 0; k < 3; ++k) {
        // listIndex[k] is the behaviour's position in list k, or -1 when it is not there, so this
        // test also prevents a second entry.
        if ((b.unusedHooks & bits[k]) == 0 && b.listIndex[k] < 0) {
            b.listIndex[k] = static_cast<std::int32_t>(hookLists[k].items.size());
            hookLists[k].items.push_back(&b);
        }
    }
}

void World::RemoveFromHookLists(Behaviour& b) {
    for (int k = 0; k < 3; ++k) {
        if (b.listIndex[k] >= 0) {
            // Leaves a hole instead of erasing: removal needs no search, and a RunHookList pass in
            // progress keeps its positions. The hole is closed by the next compaction.
            hookLists[k].items[static_cast<std::size_t>(b.listIndex[k])] = nullptr;
            ++hookLists[k].holes;
            b.listIndex[k] = -1;
        }
    }
}

// Starts that enable further behaviours add to startQueue while the swapped-out batch is being
// walked, and the outer loop then takes those too. The call returns once a batch queues nothing
// new. Swapping the two vectors also reuses their storage.
void World::RunPendingStarts() {
    while (!startQueue.empty()) {
        startScratch.clear();
        std::swap(startQueue, startScratch);
        for (const Ref<Behaviour>& ref : startScratch) {
            Behaviour* b = ref.Get();
            if (b == nullptr) {
                continue;
            }
            // Cleared before the checks below, so a behaviour disabled while waiting for its Start
            // is dropped here but can be queued again by ApplyBehaviourState when it is next
            // enabled.
            b->startQueued = false;
            if (b->started || !b->enableCalled || b->IsDestroyPending()) {
                continue;
            }
            // Set before the call, so a Start that throws is logged once and not tried again, and
            // the behaviour still gets its frame hooks.
            b->started = true;
            Guarded("Start", [&] { b->Start(); });
        }
    }
}

void World::InsertService(std::unique_ptr<WorldService> service, std::type_index type, ServiceSlot slot) {
    // After every service of the same or an earlier slot: first use orders the services of one slot.
    const auto at =
        std::upper_bound(serviceOrder.begin(), serviceOrder.end(), slot,
                         [](ServiceSlot s, const PlacedService& placed) { return s < placed.slot; });
    // The raw pointer must be read before the next statement moves the unique_ptr away. It stays
    // valid afterwards because the service itself does not move when the map grows. With Physics
    // and Render present, a new Animation service lands between them.
    serviceOrder.insert(at, PlacedService{slot, service.get()});
    services.emplace(type, std::move(service));
}

// The pass list is a member so its storage is reused from frame to frame. That makes it shared by
// all phases: a service must not start another pass from inside its own phase.
void World::ForEachService(void (WorldService::*phase)()) {
    // Services created during a phase join from the next one (the pass is a copy of the order).
    servicePass.clear();
    for (const PlacedService& placed : serviceOrder) {
        servicePass.push_back(placed.service);
    }
    for (WorldService* service : servicePass) {
        Guarded("an engine service", [&] { (service->*phase)(); });
    }
}

void World::Step(double realDt) {
    // A clock that went backwards gives a frame of length zero; the frame count still advances and
    // the hooks still run.
    if (realDt < 0.0) {
        realDt = 0.0;
    }
    // 1. clocks
    // Clocks advance in double precision: summing float deltas drifts by a fraction of a
    // microsecond per frame, enough for a wait of exactly k frames to take k + 1.
    TimeState& t = timeState;
    ++t.frameCount;
    // The cap applies to the real delta before scaling. With a cap of 0.1 and a time scale of 2, a
    // real delta of 0.5 advances game time by 0.2, while unscaledTime below takes the full 0.5.
    const double gameDt = std::min(realDt, static_cast<double>(t.maximumDeltaTime)) * t.timeScale;
    t.unscaledDeltaTime = static_cast<float>(realDt);
    t.unscaledTime += realDt;
    t.realtimeSinceStartup += realDt;
    t.deltaTime = static_cast<float>(gameDt);
    t.time += gameDt;
    scheduler.BeginFrame(t.frameCount);

    // 2. a requested scene load, 3. finished web requests (services)
    ForEachService(&WorldService::EarlyFrame);

    // 4. fixed steps
    RunPendingStarts();
    fixedAccumulator += gameDt;
    const double fixedStep = t.fixedDeltaTime;
    // Whole steps are taken and the remainder carries over: with a step of 0.02, an accumulator of
    // 0.05 gives two steps and leaves 0.01 for the next frame. The small tolerance keeps rounding
    // from delaying a step that is due, and may leave the accumulator a hair below zero. The step
    // is read once per frame and must be positive for the loop to end.
    while (fixedAccumulator >= fixedStep - 1e-9) {
        fixedAccumulator -= fixedStep;
        t.fixedTime += fixedStep;
        t.inFixedStep = true;
        RunHookList(kFixedList, Behaviour::kFixedUpdate, [](Behaviour& b) { b.FixedUpdate(); });
        ForEachService(&WorldService::FixedStep);
        t.inFixedStep = false;
    }

    // 5. Start, then Update
    RunPendingStarts();
    // The start pass is repeated just before this, so a behaviour enabled during a fixed step gets
    // its Start and its first Update in the same frame.
    RunHookList(kUpdateList, Behaviour::kUpdate, [](Behaviour& b) { b.Update(); });

    // 6. coroutines
    scheduler.ResumeDue(t);

    // 7. animation
    ForEachService(&WorldService::Animate);

    // 8. LateUpdate, render, end of frame, deferred destroys
    RunHookList(kLateList, Behaviour::kLateUpdate, [](Behaviour& b) { b.LateUpdate(); });
    ForEachService(&WorldService::Render);
    scheduler.ResumeEndOfFrame();
    // Objects marked for destruction during Update still exist through LateUpdate, rendering and
    // the end-of-frame coroutines; their OnDisable and OnDestroy run here.
    RunDeferredDestroys();
    ForEachService(&WorldService::EndFrame);
}

// --- objects and hierarchy -----------------------------------------------------------------------

GameObject* World::CreateGameObject(std::string name, SceneData* scene, bool rectTransform) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name), rectTransform));
    GameObject* object = owned.get();
    object->worldIndex = objects.size();
    objects.push_back(std::move(owned));
    object->sceneData = scene != nullptr ? scene : activeScene;
    object->sceneData->roots.push_back(object);
    return object;
}

std::vector<GameObject*>& World::RootsOf(const GameObject& rootObject) {
    return rootObject.sceneData->roots;
}

// An object sits either in its parent's children or in its scene's roots, not in both, so the old
// entry is removed before the new one is added. newParent must not lie inside the object's own
// subtree, as that would close a cycle.
void World::Reparent(GameObject& object, GameObject* newParent) {
    const bool wasActive = object.activeInHierarchy();
    Transform& t = object.transform();
    if (t.parentTransform != nullptr) {
        EraseOne(t.parentTransform->children, &t);
    } else {
        EraseOne(object.sceneData->roots, &object);
    }
    SceneData* scene = newParent != nullptr ? newParent->sceneData : object.sceneData;
    if (newParent != nullptr) {
        t.parentTransform = &newParent->transform();
        newParent->transform().children.push_back(&t);
    } else {
        t.parentTransform = nullptr;
        scene->roots.push_back(&object);
    }
    // Each object stores its own scene pointer, so crossing into another scene means rewriting the
    // whole subtree. Moving to no parent keeps the scene.
    if (scene != object.sceneData) {
        std::vector<GameObject*> subtree;
        CollectSubtree(object, subtree);
        for (GameObject* o : subtree) {
            o->sceneData = scene;
        }
    }
    // Hooks run only when the move changed the effective activity, for example when an active
    // object goes under an inactive parent.
    if (wasActive != object.activeInHierarchy()) {
        ApplyActivity(object);
    }
}

// Breadth-first, with out serving as both queue and result. If R has children A and B, and A has
// C, the result is R, A, B, C. Parents precede their children, so callers walk it in reverse to
// free children first. The loop uses an index because push_back may reallocate the vector.
void World::CollectSubtree(GameObject& root, std::vector<GameObject*>& out) {
    out.clear();
    out.push_back(&root);
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (Transform* child : out[i]->transform().Children()) {
            out.push_back(&child->gameObject());
        }
    }
}

void World::ApplyActivity(GameObject& root) {
    // Depth-first snapshot as refs: hooks may create, move or destroy objects while we walk.
    std::vector<Ref<GameObject>> order;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        order.emplace_back(o);
        const auto& children = o->transform().Children();
        // Pushed in reverse so that the first child is popped first: with R holding A and B, and A
        // holding C, the order is R, A, C, B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(&(*it)->gameObject());
        }
    }
    std::vector<Ref<Behaviour>> behaviours;
    for (const Ref<GameObject>& ref : order) {
        GameObject* o = ref.Get();
        if (o == nullptr || o->IsDestroyPending()) {
            continue;
        }
        behaviours.clear();
        for (const auto& c : o->components) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                behaviours.emplace_back(b);
            }
        }
        for (const Ref<Behaviour>& bref : behaviours) {
            if (Behaviour* b = bref.Get()) {
                // Activity is asked again for each behaviour, since a hook of an earlier one may
                // have switched the object off.
                ApplyBehaviourState(*b, o->activeInHierarchy());
            }
        }
    }
}

// Three flags drive the hooks: awoken lets Awake run once, enableCalled pairs each OnEnable with
// one OnDisable, and started keeps Start from repeating. Calling this again with nothing changed
// runs no hook. Awake runs on an active object even if the behaviour itself is disabled.
void World::ApplyBehaviourState(Behaviour& b, bool objectActive) {
    if (b.IsDestroyPending()) {
        return;
    }
    Ref<Behaviour> self(&b);
    if (objectActive) {
        if (!b.awoken) {
            b.awoken = true;
            Guarded("Awake", [&] { b.Awake(); });
            if (!self || b.IsDestroyPending()) {
                return;
            }
        }
        // Awake may have deactivated the object, so its activity is read afresh instead of
        // trusting objectActive.
        if (b.enabledSelf && !b.enableCalled && b.gameObject().activeInHierarchy()) {
            b.enableCalled = true;
            AddToHookLists(b);
            Guarded("OnEnable", [&] { b.OnEnable(); });
            // OnEnable may have destroyed the behaviour or disabled it again; in either case no
            // Start is queued.
            if (self && !b.started && !b.startQueued && b.enableCalled) {
                b.startQueued = true;
                startQueue.emplace_back(&b);
            }
        }
    } else {
        if (b.enableCalled) {
            b.enableCalled = false;
            RemoveFromHookLists(b);
            Guarded("OnDisable", [&] { b.OnDisable(); });
        }
        if (self) {
            // Runs even when OnEnable was never called, so coroutines end with the object's
            // activity.
            scheduler.StopAll(b);
        }
    }
}

void World::SendTriggerEnter(Behaviour& behaviour, Collider& other) {
    // enableCalled stands for active and enabled: it is set just before OnEnable and cleared just
    // before OnDisable.
    if (behaviour.enableCalled && !behaviour.IsDestroyPending()) {
        Guarded("OnTriggerEnter", [&] { behaviour.OnTriggerEnter(other); });
    }
}

void World::SendTriggerExit(Behaviour& behaviour, Collider& other) {
    // Exits also reach a behaviour whose collider was just disabled, as long as it is not destroyed.
    if (!behaviour.IsDestroyPending() && behaviour.awoken) {
        Guarded("OnTriggerExit", [&] { behaviour.OnTriggerExit(other); });
    }
}

void World::SendAnimatorIK(Behaviour& behaviour, int layer) {
    if (behaviour.enableCalled && !behaviour.IsDestroyPending()) {
        Guarded("OnAnimatorIK", [&] { behaviour.OnAnimatorIK(layer); });
    }
}

void World::BroadcastApplicationPause(bool paused) {
    app.paused = paused;
    // Targets are gathered before any hook runs, because a hook may add or remove objects and
    // components. A behaviour disabled by an earlier hook still gets its call; one deleted or
    // marked for destruction does not.
    std::vector<Ref<Behaviour>> targets;
    for (GameObject* o : AllActiveObjects()) {
        for (const auto& c : o->components) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b != nullptr && b->enableCalled) {
                targets.emplace_back(b);
            }
        }
    }
    for (const Ref<Behaviour>& ref : targets) {
        if (Behaviour* b = ref.Get(); b != nullptr && !b->IsDestroyPending()) {
            Guarded("OnApplicationPause", [&] { b->OnApplicationPause(paused); });
        }
    }
}

// Marks the target now and leaves hooks and deletion to RunDeferredDestroys. Only the top object
// is queued, since TearDown covers its subtree, and a second request for a marked target does
// nothing.
void World::DestroyDeferred(Object& target) {
    if (target.IsDestroyPending()) {
        return;
    }
    if (auto* object = dynamic_cast<GameObject*>(&target)) {
        std::vector<GameObject*> subtree;
        CollectSubtree(*object, subtree);
        for (GameObject* o : subtree) {
            o->destroyPending = true;
            for (const auto& c : o->components) {
                c->destroyPending = true;
                if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                    // Leaving the lists here stops frame hooks at once. enableCalled stays set, so
                    // that TearDown still knows to call OnDisable.
                    RemoveFromHookLists(*b);
                    scheduler.StopAll(*b);
                }
            }
        }
        pendingObjectDestroys.emplace_back(object);
        return;
    }
    if (auto* component = dynamic_cast<Component*>(&target)) {
        if (dynamic_cast<Transform*>(component) != nullptr) {
            Debug::LogError("Destroying a Transform is not allowed; destroy its game object instead");
            return;
        }
        component->destroyPending = true;
        if (auto* b = dynamic_cast<Behaviour*>(component)) {
            RemoveFromHookLists(*b);
            scheduler.StopAll(*b);
        }
        pendingComponentDestroys.emplace_back(component);
        return;
    }
    // Assets and other objects are owned elsewhere; nothing to defer.
}

// Does not check for a pending mark, so an object already queued can be destroyed early; its
// queued Ref then reads null at the end of the frame.
void World::DestroyNow(Object& target) {
    if (auto* object = dynamic_cast<GameObject*>(&target)) {
        TearDown(*object);
    } else if (auto* component = dynamic_cast<Component*>(&target)) {
        if (dynamic_cast<Transform*>(component) != nullptr) {
            Debug::LogError("Destroying a Transform is not allowed; destroy its game object instead");
            return;
        }
        DestroyComponentNow(*component);
    }
}

void World::DestroyComponentNow(Component& component) {
    GameObject& owner = component.gameObject();
    if (auto* b = dynamic_cast<Behaviour*>(&component)) {
        Ref<Behaviour> self(b);
        b->destroyPending = true;
        RemoveFromHookLists(*b);
        scheduler.StopAll(*b);
        if (b->enableCalled) {
            // Each flag is cleared before its hook, so a hook that destroys the same component
            // again does not run itself a second time.
            b->enableCalled = false;
            Guarded("OnDisable", [&] { b->OnDisable(); });
        }
        if (self && b->awoken) {
            b->awoken = false;
            Guarded("OnDestroy", [&] { b->OnDestroy(); });
        }
        // A hook may have deleted this component already, in which case there is nothing left to
        // remove from the owner.
        if (!self) {
            return;
        }
    }
    auto& list = owner.components;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &component) {
            // Taken out of the list before it is destroyed, so code run by the destructor sees a
            // component list without this entry.
            std::unique_ptr<Component> doomed = std::move(*it);
            list.erase(it);
            doomed.reset();
            return;
        }
    }
}

// Works in passes over the whole subtree: mark everything, then all OnDisable calls, then all
// OnDestroy calls, then detach and delete. No OnDestroy in the subtree runs until the OnDisable
// pass is complete.
void World::TearDown(GameObject& root) {
    Ref<GameObject> rootRef(&root);
    std::vector<GameObject*> subtree;
    CollectSubtree(root, subtree);
    std::vector<Ref<GameObject>> refs(subtree.begin(), subtree.end());
    std::vector<Ref<Behaviour>> behaviours;
    for (GameObject* o : subtree) {
        o->destroyPending = true;
        for (const auto& c : o->components) {
            c->destroyPending = true;
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                RemoveFromHookLists(*b);
                scheduler.StopAll(*b);
                behaviours.emplace_back(b);
            }
        }
    }
    for (const Ref<Behaviour>& ref : behaviours) {
        if (Behaviour* b = ref.Get(); b != nullptr && b->enableCalled) {
            b->enableCalled = false;
            Guarded("OnDisable", [&] { b->OnDisable(); });
        }
    }
    for (const Ref<Behaviour>& ref : behaviours) {
        if (Behaviour* b = ref.Get(); b != nullptr && b->awoken) {
            b->awoken = false;
            Guarded("OnDestroy", [&] { b->OnDestroy(); });
        }
    }
    GameObject* top = rootRef.Get();
    if (top == nullptr) {
        return; // a hook already deleted it
    }
    // Detach the subtree from its parent or scene, then free children before parents.
    Transform& t = top->transform();
    if (t.parentTransform != nullptr) {
        EraseOne(t.parentTransform->children, &t);
        t.parentTransform = nullptr;
    } else if (top->sceneData != nullptr) {
        EraseOne(top->sceneData->roots, top);
    }
    // Hooks may have added children meanwhile: collect again.
    CollectSubtree(*top, subtree);
    // All links are cut in a pass of their own before anything is deleted, so no object is freed
    // while another in the subtree still points to it through the hierarchy.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        (*it)->transform().children.clear();
        (*it)->transform().parentTransform = nullptr;
    }
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        DeleteObject(*it, false); // none of them is a root any more: skip the search
    }
}

// Removes by swapping with the last entry: deleting B from [A, B, C, D] gives [A, D, C], and D's
// worldIndex becomes 1. The order of objects is therefore not creation order. The object is
// destroyed last, once the vector and the indices agree again.
void World::DeleteObject(GameObject* object, bool mayBeRoot) {
    if (mayBeRoot && object->transformPtr->parentTransform == nullptr && object->sceneData != nullptr) {
        EraseOne(object->sceneData->roots, object);
    }
    const std::size_t index = object->worldIndex;
    std::unique_ptr<GameObject> doomed = std::move(objects[index]);
    if (index + 1 != objects.size()) {
        objects[index] = std::move(objects.back());
        objects[index]->worldIndex = index;
    }
    objects.pop_back();
    doomed.reset();
}

void World::RunDeferredDestroys() {
    // OnDestroy may destroy more; bounded so that a hook that keeps destroying cannot hang the frame.
    for (int round = 0; round < 16 && (!pendingObjectDestroys.empty() || !pendingComponentDestroys.empty());
         ++round) {
        // The queue is moved into a local so that hooks can add to the member list during the
        // walk. What they add is taken in the next round, or in the next frame once the 16 rounds
        // are used up.
        auto components = std::move(pendingComponentDestroys);
        pendingComponentDestroys.clear();
        for (const Ref<Component>& ref : components) {
            if (Component* c = ref.Get()) {
                DestroyComponentNow(*c);
            }
        }
        auto gameObjects = std::move(pendingObjectDestroys);
        pendingObjectDestroys.clear();
        for (const Ref<GameObject>& ref : gameObjects) {
            if (GameObject* o = ref.Get()) {
                TearDown(*o);
            }
        }
    }
}

void World::MarkDontDestroyOnLoad(GameObject& object) {
    if (object.transform().parent() != nullptr) {
        Debug::LogWarning(
            "DontDestroyOnLoad only works for root GameObjects or components on root GameObjects ('" +
            object.name + "')");
        return;
    }
    if (object.sceneData == persistentScene) {
        return;
    }
    // LoadedScenes leaves out the persistent scene, so objects moved there outlive the unloading
    // of the scene they came from.
    EraseOne(object.sceneData->roots, &object);
    persistentScene->roots.push_back(&object);
    std::vector<GameObject*> subtree;
    CollectSubtree(object, subtree);
    for (GameObject* o : subtree) {
        o->sceneData = persistentScene;
    }
}

void World::MoveToScene(GameObject& object, SceneData* scene) {
    // DeleteObject looks for a root in the list of its sceneData, so for a root object the caller
    // has to move the roots entry as well.
    object.sceneData = scene;
}

// --- scenes --------------------------------------------------------------------------------------

SceneData* World::CreateScene(std::string name, SceneKind kind) {
    auto scene = std::make_unique<SceneData>();
    scene->handle = nextSceneHandle++;
    scene->name = std::move(name);
    scene->kind = kind;
    SceneData* raw = scene.get();
    scenes.push_back(std::move(scene));
    return raw;
}

SceneData* World::FindScene(int handle) const {
    for (const auto& s : scenes) {
        if (s->handle == handle) {
            return s.get();
        }
    }
    return nullptr;
}

void World::SetActiveScene(SceneData* scene) {
    activeScene = scene;
}

std::vector<SceneData*> World::LoadedScenes() const {
    std::vector<SceneData*> loaded;
    for (const auto& s : scenes) {
        if (s->kind == SceneKind::Loaded) {
            loaded.push_back(s.get());
        }
    }
    return loaded;
}

void World::UnloadScene(SceneData* scene) {
    if (scene == nullptr) {
        return;
    }
    // Roots in reverse so that later objects go first, as they were built last.
    for (int guard = 0; guard < 64 && !scene->roots.empty(); ++guard) {
        std::vector<Ref<GameObject>> roots(scene->roots.rbegin(), scene->roots.rend());
        for (const Ref<GameObject>& ref : roots) {
            if (GameObject* o = ref.Get()) {
                TearDown(*o);
            }
        }
    }
    if (scene == activeScene) {
        // No replacement is chosen here: a new active scene must be set before CreateGameObject is
        // called without a scene.
        activeScene = nullptr;
    }
    if (scene->kind == SceneKind::Persistent || scene->kind == SceneKind::Hidden) {
        return; // these records stay for the world's life
    }
    scenes.erase(
        std::remove_if(scenes.begin(), scenes.end(), [&](const auto& s) { return s.get() == scene; }),
        scenes.end());
}

void World::ActivateStagedScene(SceneData* scene, const std::vector<GameObject*>& fileOrder) {
    // Changed before any hook runs, so Awake already finds this scene among the loaded ones.
    scene->kind = SceneKind::Loaded;
    // Awake and OnEnable in file order, all before any Start (Starts run in the frame loop).
    std::vector<Ref<GameObject>> order(fileOrder.begin(), fileOrder.end());
    std::vector<Ref<Behaviour>> behaviours;
    for (const Ref<GameObject>& ref : order) {
        GameObject* o = ref.Get();
        // Inactive objects are passed over; their Awake comes when ApplyActivity first finds them
        // active.
        if (o == nullptr || o->IsDestroyPending() || !o->activeInHierarchy()) {
            continue;
        }
        behaviours.clear();
        for (const auto& c : o->components) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                behaviours.emplace_back(b);
            }
        }
        for (const Ref<Behaviour>& bref : behaviours) {
            if (Behaviour* b = bref.Get()) {
                ApplyBehaviourState(*b, o->activeInHierarchy());
            }
        }
    }
}

// The scene pointer is cleared on each object so that DeleteObject, called with its default, skips
// the roots search. The record itself is freed at the end, and the caller's pointer to it is then
// invalid.
void World::DiscardStagedScene(SceneData* scene) {
    std::vector<GameObject*> subtree;
    while (!scene->roots.empty()) {
        GameObject* root = scene->roots.back();
        scene->roots.pop_back();
        CollectSubtree(*root, subtree);
        for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
            (*it)->transform().children.clear();
            (*it)->transform().parentTransform = nullptr;
            (*it)->sceneData = nullptr;
        }
        for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
            DeleteObject(*it);
        }
    }
    scenes.erase(
        std::remove_if(scenes.begin(), scenes.end(), [&](const auto& s) { return s.get() == scene; }),
        scenes.end());
}

} // namespace engine
