// Finding and opening the engine's dlopen'd modules (the video decoder, the HTTP transport): shared
// objects that keep their heavy libraries out of the program until a feature is first used. Header
// only, so the libraries that open modules need no other link.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <dlfcn.h>

namespace engine {

// Where a module may be, in order: the installed layout (`installDir` relative to the program's
// folder), the program's own folder, then the build tree.
inline std::vector<std::filesystem::path>
LoadableModuleCandidates(const char* installDir, const char* fileName, const char* buildPath) {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path()) {
        const std::filesystem::path bin = program.parent_path();
        candidates.push_back(bin / installDir / fileName);
        candidates.push_back(bin / fileName);
    }
    candidates.emplace_back(buildPath);
    return candidates;
}

// Opens the candidates in turn (RTLD_LOCAL: a module's libraries keep their symbols to themselves)
// until one exports `entryName` and `accept` takes that symbol (it may refuse with a reason, e.g.
// another version). Null when none does, with every candidate's reason in `error`. A module whose
// entry was refused stays open: whatever it set up may not be undone by unloading.
inline void* OpenLoadableModule(const std::vector<std::filesystem::path>& candidates, const char* fileName,
                                const char* entryName, int dlopenMode, std::string& error,
                                const std::function<bool(void* entry, std::string& why)>& accept = {}) {
    error.clear();
    auto note = [&error](const std::string& why) { error += (error.empty() ? "" : "; ") + why; };
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) {
            note(candidate.string() + ": not found");
            continue;
        }
        void* handle = dlopen(candidate.c_str(), dlopenMode | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            note(why != nullptr ? why : candidate.string() + ": cannot be opened");
            continue;
        }
        void* entry = dlsym(handle, entryName);
        if (entry == nullptr) {
            note(candidate.string() + ": no " + entryName);
            dlclose(handle);
            continue;
        }
        std::string why;
        if (accept && !accept(entry, why)) {
            note(candidate.string() + ": " + why);
            continue;
        }
        return entry;
    }
    if (candidates.empty()) {
        error = std::string("nowhere to look for ") + fileName;
    }
    return nullptr;
}

} // namespace engine
