// Window: an SDL2 window with an OpenGL 3.3 core context. Its events feed Input (keys, mouse) and
// the pointer callback (the user interface); closing it asks the application to quit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

namespace engine {

class Window {
public:
    // Null (with `error`) when there is no display or no GL 3.3 context can be had.
    static std::unique_ptr<Window> Open(int width, int height, const std::string& title,
                                        std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles the pending events; false once the window was closed.
    bool PumpEvents();
    void Present();
    void SetVsync(bool on);
    // The drawable size in pixels.
    int width() const;
    int height() const;

    // Pointer presses and moves, in pixels from the bottom-left corner (the user interface's
    // convention). `phase` is 0 down, 1 move, 2 up. `pointerId` is 0 for the mouse and 1, 2, ... for
    // the fingers on a touch screen, each its own for as long as it touches.
    std::function<void(int phase, glm::vec2 position, int pointerId)> onPointer;

private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace engine
