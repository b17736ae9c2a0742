/*
 * Gives game code static access to application state held by the current world, which each call
 * looks up again, so nothing is cached here. Most of the calls just read or write one field;
 * OpenURL also logs and may launch a separate process.
 */
#include "engine/core/Application.h"

#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/World.h"

namespace engine {

std::string Application::version() {
    return World::Require().App().version;
}
std::string Application::productName() {
    return World::Require().App().productName;
}
std::string Application::companyName() {
    return World::Require().App().companyName;
}
int Application::targetFrameRate() {
    return World::Require().App().targetFrameRate;
}
void Application::SetTargetFrameRate(int framesPerSecond) {
    World::Require().App().targetFrameRate = framesPerSecond;
}
void Application::Quit() {
    // Only raises a flag, so the caller's code continues normally after this call.
    World::Require().App().quitRequested = true;
}
bool Application::IsQuitRequested() {
    return World::Require().App().quitRequested;
}

void Application::OpenURL(std::string_view url) {
    World& world = World::Require();
    // Recorded before the checks below, so OpenedUrls also lists addresses that were not opened.
    world.App().openedUrls.emplace_back(url);
    Debug::Log("OpenURL: " + std::string(url));
    if (world.Config().headless) {
        return;
    }
    // Only web addresses go to the desktop's opener, passed as one argument (never through a shell).
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        Debug::LogWarning("OpenURL: only http and https addresses are opened");
        return;
    }
    // Copied before the fork: a string_view need not end in a null byte, which execlp requires,
    // and the child then has nothing to allocate.
    const std::string address(url);
    // Double fork: the opener is adopted by init, so no child is left for us to reap.
    const pid_t pid = fork();
    if (pid == 0) {
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", address.c_str(), static_cast<char*>(nullptr));
            // Reached only if execlp fails. _exit ends the child without running the parent's exit
            // handlers or flushing its copied stdio buffers.
            _exit(127);
        }
        _exit(0);
    }
    if (pid > 0) {
        // Waits only for the middle process, which exits right after its own fork, so the opener's
        // running time does not hold up the game.
        waitpid(pid, nullptr, 0);
    }
}

// Returns the live list, not a copy; a later OpenURL appends to it and can invalidate iterators
// and element references.
const std::vector<std::string>& Application::OpenedUrls() {
    return World::Require().App().openedUrls;
}

std::string Application::persistentDataPath() {
    return World::Require().PersistentDataPath().string();
}

bool Application::isHeadless() {
    return World::Require().Config().headless;
}

void Application::SetPaused(bool paused) {
    World::Require().BroadcastApplicationPause(paused);
}

bool Application::isPaused() {
    return World::Require().App().paused;
}

} // namespace engine
