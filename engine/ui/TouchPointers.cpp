/*
 * Hands out small pointer ids by keeping a map from held fingers to ids; lifting a finger erases
 * its entry, which frees the id for reuse.
 */
#include "engine/ui/TouchPointers.h"

#include <set>

namespace engine {

int TouchPointers::Down(std::int64_t finger) {
    if (const int id = Find(finger); id >= 0) {
        return id;
    }
    std::set<int> taken;
    for (const auto& [other, id] : ids) {
        taken.insert(id);
    }
    // Counts up to the first gap: with 1 and 3 taken, the new finger gets 2.
    int id = 1;
    while (taken.count(id) != 0) {
        ++id;
    }
    ids.emplace(finger, id);
    return id;
}

int TouchPointers::Find(std::int64_t finger) const {
    const auto it = ids.find(finger);
    return it == ids.end() ? -1 : it->second;
}

int TouchPointers::Up(std::int64_t finger) {
    const auto it = ids.find(finger);
    if (it == ids.end()) {
        return -1;
    }
    const int id = it->second;
    ids.erase(it);
    return id;
}

glm::vec2 TouchPointers::ToScreen(float x, float y, int width, int height) {
    return {x * static_cast<float>(width), (1.0f - y) * static_cast<float>(height)};
}

} // namespace engine
