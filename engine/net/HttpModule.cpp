/*
 * Opens the HTTP module once per process and shares the transport, or the reason there is none,
 * between threads. One mutex-guarded record goes from not started to started to done: whoever sets
 * started runs the load, on a loader thread or on its own, and the others poll or wait for done. A
 * custom candidate list therefore has to be set before loading starts.
 */
#include "engine/net/HttpModule.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/util/LoadableModule.h"

namespace engine {

std::vector<std::filesystem::path> HttpModuleCandidates() {
    return LoadableModuleCandidates(LUMO_HTTP_MODULE_INSTALL_DIR, kHttpModuleFileName,
                                    LUMO_HTTP_MODULE_BUILD_PATH);
}

HttpTransport* OpenHttpModule(const std::vector<std::filesystem::path>& candidates, std::string& error) {
    HttpTransport* transport = nullptr;
    OpenLoadableModule(candidates, kHttpModuleFileName, kHttpModuleEntry, RTLD_LAZY, error,
                       [&transport](void* entry, std::string& why) {
                           // The entry point is asked for kHttpModuleVersion; a null answer
                           // rejects this candidate, with the reason left in why.
                           transport = reinterpret_cast<HttpModuleEntry>(entry)(kHttpModuleVersion);
                           if (transport == nullptr) {
                               why = "another version, or libcurl cannot be set up";
                           }
                           return transport != nullptr;
                       });
    return transport;
}

namespace {

// Once done is true, transport and failure no longer change.
struct SharedModule {
    std::mutex mutex;
    std::condition_variable loaded;
    bool started = false;
    bool done = false;
    bool chosen = false; // candidates set by UseHttpModuleCandidates
    std::vector<std::filesystem::path> candidates;
    HttpTransport* transport = nullptr;
    std::string failure;
    std::thread loader;

    // The loader is joined before the process's statics go: it may still be inside dlopen.
    ~SharedModule() {
        if (loader.joinable()) {
            loader.join();
        }
    }

    // Runs on whichever thread started the loading.
    void Load(std::vector<std::filesystem::path> where) {
        std::string why;
        HttpTransport* opened = OpenHttpModule(where, why);
        // Locked only after the slow open, so TryHttpModule can answer false meanwhile instead of
        // blocking. The result and done change under one lock, so a reader that sees done also
        // sees the final transport or failure.
        const std::lock_guard lock(mutex);
        transport = opened;
        if (opened == nullptr) {
            failure =
                std::string("the HTTP module ") + kHttpModuleFileName + " cannot be loaded (" + why + ")";
        }
        done = true;
        loaded.notify_all();
    }

    // Marks the loading started and returns where to look; the caller runs Load. Under the lock.
    std::vector<std::filesystem::path> Begin() {
        started = true;
        return chosen ? candidates : HttpModuleCandidates();
    }
};

SharedModule& Shared() {
    static SharedModule shared;
    return shared;
}

} // namespace

void StartLoadingHttpModule() {
    SharedModule& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    if (shared.started) {
        return;
    }
    std::vector<std::filesystem::path> where = shared.Begin();
    try {
        shared.loader =
            std::thread([&shared, where = std::move(where)]() mutable { shared.Load(std::move(where)); });
    } catch (const std::system_error&) {
        // No thread to spare: the first user loads it on its own thread instead.
        shared.started = false;
    }
}

bool TryHttpModule(HttpTransport*& transport, std::string& failure) {
    StartLoadingHttpModule();
    SharedModule& shared = Shared();
    std::unique_lock lock(shared.mutex);
    if (!shared.started) {
        // No loader thread could be started: load it here rather than never.
        lock.unlock();
        // WaitForHttpModule locks the same non-recursive mutex, hence the unlock above. If another
        // thread begins loading in between, this call waits for that load instead of starting a
        // second one.
        transport = WaitForHttpModule(failure);
        return true;
    }
    if (!shared.done) {
        return false;
    }
    transport = shared.transport;
    failure = shared.failure;
    return true;
}

HttpTransport* WaitForHttpModule(std::string& failure) {
    SharedModule& shared = Shared();
    std::unique_lock lock(shared.mutex);
    if (!shared.started) {
        std::vector<std::filesystem::path> where = shared.Begin();
        // Load locks the mutex itself, so keeping it here would deadlock. started is already true,
        // so no other thread begins a load meanwhile.
        lock.unlock();
        shared.Load(std::move(where));
        lock.lock();
    }
    // Returns at once when done is already set, as after loading on this thread; the predicate
    // also covers a notify sent before the wait began.
    shared.loaded.wait(lock, [&shared] { return shared.done; });
    failure = shared.failure;
    return shared.transport;
}

bool UseHttpModuleCandidates(std::vector<std::filesystem::path> candidates) {
    SharedModule& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    if (shared.started) {
        return false;
    }
    shared.candidates = std::move(candidates);
    shared.chosen = true;
    return true;
}

} // namespace engine
