// Input: keys, mouse and axes of the frame, fed by the window's events or by a script (the headless
// autoplay and tests). "Down" and "Up" hold for the one frame in which the change happened.
#pragma once

#include <string_view>

#include <glm/vec2.hpp>

namespace engine {

enum class KeyCode {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Space,
    Return,
    Escape,
    Backspace,
    Tab,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Count
};

class Input {
public:
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // "Horizontal" (A/D, left/right arrows) and "Vertical" (W/S, up/down arrows), from -1 to 1.
    static float GetAxis(std::string_view axisName);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Pixels from the bottom-left corner, as the UI expects.
    static glm::vec2 mousePosition();

    // Feeding: the window (or a script) reports changes; the frame loop ends each frame.
    static void SetKey(KeyCode key, bool down);
    static void SetMouseButton(int button, bool down);
    static void SetMousePosition(glm::vec2 position);
    // Scripted axes override the keys until cleared (NaN clears).
    static void SetAxisOverride(std::string_view axisName, float value);
};

} // namespace engine
