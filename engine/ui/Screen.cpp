/*
 * Keeps the surface size as one per-world value that the getters read afresh on each call, so a
 * change made by SetResolution shows at the next read.
 */
#include "engine/ui/Screen.h"

#include <string>

#include <glm/vec2.hpp>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"

namespace engine {

namespace {
WorldStatic<glm::ivec2> resolution{glm::ivec2(1280, 720)};
}

int Screen::width() {
    return resolution.Get().x;
}

int Screen::height() {
    return resolution.Get().y;
}

glm::vec2 Screen::size() {
    return glm::vec2(resolution.Get());
}

void Screen::SetResolution(int newWidth, int newHeight) {
    // A rejected size leaves the old one untouched, so both sides stay above zero for callers that
    // divide by them.
    if (newWidth <= 0 || newHeight <= 0) {
        Debug::LogError("Screen.SetResolution: " + std::to_string(newWidth) + "x" +
                        std::to_string(newHeight) + " is not a usable size; keeping " +
                        std::to_string(width()) + "x" + std::to_string(height()));
        return;
    }
    resolution = glm::ivec2(newWidth, newHeight);
}

} // namespace engine
