// DebugLines: lines drawn into the 3D view for development (a ray that was cast, a path), over the
// scene with its depth. Behaviours add them; the renderer draws every line that is still live. A line
// of duration 0 shows for the frame it was added in and the next one (so one added after a frame was
// drawn is still seen once); a longer one for that many seconds of game time.
// Per world; headless worlds keep the list too, so tests can read what would be drawn.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

struct DebugLine {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    glm::vec4 color{1.0f};
    double until = 0.0;     // game time it lasts to
    std::int64_t frame = 0; // the frame it was added in
};

class DebugLines {
public:
    static void Draw(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color,
                     float duration = 0.0f);
    // The lines live now: added this frame or the last one, or not yet run out. Drops the others.
    static const std::vector<DebugLine>& Live();
    static void Clear();
};

} // namespace engine
