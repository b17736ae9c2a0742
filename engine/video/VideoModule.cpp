#include "engine/video/VideoModule.h"

#include <mutex>
#include <system_error>

#include <dlfcn.h>

namespace engine {

std::vector<std::filesystem::path> VideoModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path()) {
        const std::filesystem::path bin = program.parent_path();
        candidates.push_back(bin / LUMO_VIDEO_MODULE_INSTALL_DIR / kVideoModuleFileName);
        candidates.push_back(bin / kVideoModuleFileName);
    }
    candidates.emplace_back(LUMO_VIDEO_MODULE_BUILD_PATH);
    return candidates;
}

VideoModuleEntry OpenVideoModule(const std::vector<std::filesystem::path>& candidates, std::string& error) {
    error.clear();
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) {
            error += (error.empty() ? "" : "; ") + candidate.string() + ": not found";
            continue;
        }
        // RTLD_LOCAL: FFmpeg's symbols stay inside the module.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            error += (error.empty() ? "" : "; ") + std::string(why != nullptr ? why : candidate.c_str());
            continue;
        }
        void* entry = dlsym(handle, kVideoModuleEntry);
        if (entry == nullptr) {
            error += (error.empty() ? "" : "; ") + candidate.string() + ": no " + kVideoModuleEntry;
            dlclose(handle);
            continue;
        }
        return reinterpret_cast<VideoModuleEntry>(entry);
    }
    if (candidates.empty()) {
        error = "nowhere to look for " + std::string(kVideoModuleFileName);
    }
    return nullptr;
}

namespace {

struct SharedModule {
    std::mutex mutex;
    bool tried = false;
    bool chosen = false; // candidates set by UseVideoModuleCandidates
    std::vector<std::filesystem::path> candidates;
    VideoModuleEntry entry = nullptr;
    std::string failure;
};

SharedModule& Shared() {
    static SharedModule shared;
    return shared;
}

} // namespace

VideoModuleEntry SharedVideoModule(std::string& error) {
    SharedModule& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    if (!shared.tried) {
        shared.tried = true;
        shared.entry =
            OpenVideoModule(shared.chosen ? shared.candidates : VideoModuleCandidates(), shared.failure);
    }
    error = shared.failure;
    return shared.entry;
}

bool UseVideoModuleCandidates(std::vector<std::filesystem::path> candidates) {
    SharedModule& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    if (shared.tried) {
        return false;
    }
    shared.candidates = std::move(candidates);
    shared.chosen = true;
    return true;
}

} // namespace engine
