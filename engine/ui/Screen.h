// Screen: the size in pixels of the surface the user interface is laid out on. A per-world
// setting: 1280x720 (landscape) in a fresh world; the window sets it when it opens or is resized,
// and a portrait game or a test sets it with SetResolution.
#pragma once

#include <glm/vec2.hpp>

namespace engine {

class Screen {
public:
    static int width();
    static int height();
    static glm::vec2 size();
    static bool isPortrait() { return height() > width(); }
    // Ignores (and logs) sizes that are not positive.
    static void SetResolution(int newWidth, int newHeight);
};

} // namespace engine
