/*
 * Resolves the decoder module's entry function once per process and hands the stored result to
 * each caller. The first SharedVideoModule call settles the outcome, success or failure, under one
 * mutex, so UseVideoModuleCandidates has an effect only when it runs before that call.
 */
#include "engine/video/VideoModule.h"

#include <mutex>

#include "engine/util/LoadableModule.h"

namespace engine {

std::vector<std::filesystem::path> VideoModuleCandidates() {
    return LoadableModuleCandidates(LUMO_VIDEO_MODULE_INSTALL_DIR, kVideoModuleFileName,
                                    LUMO_VIDEO_MODULE_BUILD_PATH);
}

VideoModuleEntry OpenVideoModule(const std::vector<std::filesystem::path>& candidates, std::string& error) {
    // RTLD_NOW: a module that cannot resolve FFmpeg fails here, not in the middle of a decode.
    return reinterpret_cast<VideoModuleEntry>(
        OpenLoadableModule(candidates, kVideoModuleFileName, kVideoModuleEntry, RTLD_NOW, error));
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
        // Runs with the mutex held, so threads opening their first videos together wait for this
        // one load instead of starting their own.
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
    // Kept apart from the list itself: an empty list given here is used as it is and does not fall
    // back to VideoModuleCandidates.
    shared.chosen = true;
    return true;
}

} // namespace engine
