// TouchPointers: gives each finger on a touch screen a small pointer id of its own for as long as it
// touches (1, 2, ...; 0 is the mouse), the lowest free one, and turns the platform's finger positions
// (0..1 across the window, top-down) into the user interface's pixels from the lower-left corner.
// The window's input pump uses it to hand fingers to UIInput as separate pointers.
#pragma once

#include <cstdint>
#include <map>

#include <glm/vec2.hpp>

namespace engine {

class TouchPointers {
public:
    // The pointer id of a finger that went down (its id already when it is down).
    int Down(std::int64_t finger);
    // The pointer id of a finger that is down, or -1.
    int Find(std::int64_t finger) const;
    // The pointer id of a finger that lifted, now free again; -1 for a finger that was not down.
    int Up(std::int64_t finger);
    std::size_t Count() const { return ids.size(); }

    static glm::vec2 ToScreen(float x, float y, int width, int height);

private:
    std::map<std::int64_t, int> ids;
};

} // namespace engine
