// UIInput: the pointer input of the user interface, for the window's input pump (mouse, touch),
// tests and the headless demo. Positions are screen pixels with the origin at the lower-left
// corner (a window's top-down mouse y becomes Screen::height() - y). Every call dispatches at once
// through the world's EventSystem; see there for the rules.
#pragma once

#include <string_view>

#include <glm/vec2.hpp>

namespace engine {

class UIInput {
public:
    static void PointerDown(const glm::vec2& screenPoint, int pointerId = 0);
    static void PointerMove(const glm::vec2& screenPoint, int pointerId = 0);
    static void PointerUp(const glm::vec2& screenPoint, int pointerId = 0);
    static void PointerExit(int pointerId = 0);
    // Down and up at one point.
    static void Click(const glm::vec2& screenPoint, int pointerId = 0);
    // Presses the widget at an object path ("Canvas/Panel/PlayButton") the way a finger would: a
    // down and an up at the centre of its rectangle, through the same dispatch as real input.
    // Returns false, logs a warning saying why and presses nothing when the object is missing or
    // inactive, has no enabled selectable at or above it, its centre is off screen, something
    // else is on top there, or it is not interactable.
    static bool PressButton(std::string_view path);
};

} // namespace engine
