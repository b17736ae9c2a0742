#include "engine/net/HttpModule.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <dlfcn.h>

namespace engine {

std::vector<std::filesystem::path> HttpModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path()) {
        const std::filesystem::path bin = program.parent_path();
        candidates.push_back(bin / LUMO_HTTP_MODULE_INSTALL_DIR / kHttpModuleFileName);
        candidates.push_back(bin / kHttpModuleFileName);
    }
    candidates.emplace_back(LUMO_HTTP_MODULE_BUILD_PATH);
    return candidates;
}

HttpTransport* OpenHttpModule(const std::vector<std::filesystem::path>& candidates, std::string& error) {
    error.clear();
    auto note = [&error](const std::string& why) { error += (error.empty() ? "" : "; ") + why; };
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) {
            note(candidate.string() + ": not found");
            continue;
        }
        // RTLD_LOCAL: libcurl's symbols (and its libraries') stay inside the module.
        void* handle = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            note(why != nullptr ? why : candidate.string() + ": cannot be opened");
            continue;
        }
        auto* entry = reinterpret_cast<HttpModuleEntry>(dlsym(handle, kHttpModuleEntry));
        if (entry == nullptr) {
            note(candidate.string() + ": no " + kHttpModuleEntry);
            dlclose(handle);
            continue;
        }
        HttpTransport* transport = entry(kHttpModuleVersion);
        if (transport == nullptr) {
            // Left open: whatever libcurl set up in it may not be undone by unloading.
            note(candidate.string() + ": another version, or libcurl cannot be set up");
            continue;
        }
        return transport;
    }
    if (candidates.empty()) {
        error = std::string("nowhere to look for ") + kHttpModuleFileName;
    }
    return nullptr;
}

namespace {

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
        lock.unlock();
        shared.Load(std::move(where));
        lock.lock();
    }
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
