#include "engine/render/DebugLines.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/WorldStatic.h"

namespace engine {

namespace {
// Bounded: a behaviour that adds a long-lived line every frame does not grow the list for ever.
constexpr std::size_t kMostLines = 4096;
WorldStatic<std::vector<DebugLine>> lines;
} // namespace

void DebugLines::Draw(const glm::vec3& from, const glm::vec3& to, const glm::vec4& color, float duration) {
    std::vector<DebugLine>& all = lines.Get();
    if (all.size() >= kMostLines) {
        all.erase(all.begin());
    }
    all.push_back({from, to, color, Time::time() + std::max(duration, 0.0f), Time::frameCount()});
}

const std::vector<DebugLine>& DebugLines::Live() {
    std::vector<DebugLine>& all = lines.Get();
    const double now = Time::time();
    const std::int64_t frame = Time::frameCount();
    std::erase_if(all, [&](const DebugLine& l) { return now > l.until && frame > l.frame + 1; });
    return all;
}

void DebugLines::Clear() {
    lines.Get().clear();
}

} // namespace engine
