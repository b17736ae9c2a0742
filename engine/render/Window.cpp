/*
 * Opens an SDL window with an OpenGL context and translates SDL's events into the engine's input.
 * PumpEvents empties the queue: keys and mouse state go to Input, while touches and the left mouse
 * button also reach onPointer, with positions in drawable pixels from the bottom-left corner. A
 * frame loop calls PumpEvents, draws into the current context and then calls Present. The video
 * subsystem is taken in Open and given back in the destructor.
 */
#include "engine/render/Window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "engine/core/Application.h"
#include "engine/input/Input.h"
#include "engine/ui/TouchPointers.h"

namespace engine {

// Both handles start null, and the destructor releases just those that were set.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // The fingers on a touch screen, each its own pointer while it touches.
    TouchPointers fingers;
};

namespace {

// SDL numbers letters and digits in unbroken runs, so an offset is enough: SDLK_c is 2 past SDLK_a
// and gives A + 2. This holds as long as KeyCode keeps its letters and digits in the same unbroken
// order. Keys not listed give None, which PumpEvents drops.
KeyCode Translate(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
    }
    switch (key) {
    case SDLK_SPACE:
        return KeyCode::Space;
    case SDLK_RETURN:
        return KeyCode::Return;
    case SDLK_ESCAPE:
        return KeyCode::Escape;
    case SDLK_BACKSPACE:
        return KeyCode::Backspace;
    case SDLK_TAB:
        return KeyCode::Tab;
    case SDLK_LSHIFT:
        return KeyCode::LeftShift;
    case SDLK_RSHIFT:
        return KeyCode::RightShift;
    case SDLK_LCTRL:
        return KeyCode::LeftControl;
    case SDLK_RCTRL:
        return KeyCode::RightControl;
    case SDLK_UP:
        return KeyCode::UpArrow;
    case SDLK_DOWN:
        return KeyCode::DownArrow;
    case SDLK_LEFT:
        return KeyCode::LeftArrow;
    case SDLK_RIGHT:
        return KeyCode::RightArrow;
    default:
        return KeyCode::None;
    }
}

} // namespace

std::unique_ptr<Window> Window::Open(int width, int height, const std::string& title, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (error != nullptr) {
            *error = why;
        }
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return fail(std::string("no display: ") + SDL_GetError());
    }
    // These attributes shape the window's pixel format as well as the context, so they must be set
    // before SDL_CreateWindow; later changes would not affect this window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // The constructor is private, which rules out make_unique here.
    std::unique_ptr<Window> w(new Window());
    w->impl = std::make_unique<Impl>();
    // The size asked for is in window units. On a high-density display the drawable can have more
    // pixels, which is why width() and height() ask for the drawable size.
    w->impl->window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (w->impl->window == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(std::string("cannot open a window: ") + SDL_GetError());
    }
    w->impl->context = SDL_GL_CreateContext(w->impl->window);
    if (w->impl->context == nullptr) {
        SDL_DestroyWindow(w->impl->window);
        w->impl->window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    }
    // Creating the context also made it current, and the swap interval applies to the current
    // context.
    w->SetVsync(true);
    return w;
}

Window::~Window() {
    if (impl) {
        if (impl->context != nullptr) {
            // The context goes before the window it was created for. OpenGL objects owned
            // elsewhere must be released before this point.
            SDL_GL_DeleteContext(impl->context);
        }
        if (impl->window != nullptr) {
            SDL_DestroyWindow(impl->window);
        }
        // SDL counts the users of a subsystem, so this drops only this window's share.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last SDL user also shuts SDL itself down, which releases its D-Bus connection.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
            SDL_Quit();
        }
    }
}

// An interval of 1 makes Present wait for the display's refresh; 0 swaps at once.
void Window::SetVsync(bool on) {
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

int Window::width() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(impl->window, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(impl->window, &w, &h);
    return h;
}

// Handles the queue to its end even after a quit event. The result speaks for the events of this
// call alone, so the caller should act on false at once.
bool Window::PumpEvents() {
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
        case SDL_QUIT:
            open = false;
            Application::Quit();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A held key keeps sending key-down events; only the real press and release change the
            // state in Input.
            if (e.key.repeat == 0) {
                if (const KeyCode key = Translate(e.key.keysym.sym); key != KeyCode::None) {
                    Input::SetKey(key, e.type == SDL_KEYDOWN);
                }
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window, so no pixel scale is needed
            // as it is for the mouse.
            const glm::vec2 position = TouchPointers::ToScreen(e.tfinger.x, e.tfinger.y, width(), height());
            // Each branch yields the finger's pointer id, and a negative one marks a finger that
            // is not being followed.
            const int pointerId = e.type == SDL_FINGERDOWN ? impl->fingers.Down(e.tfinger.fingerId)
                                  : e.type == SDL_FINGERUP ? impl->fingers.Up(e.tfinger.fingerId)
                                                           : impl->fingers.Find(e.tfinger.fingerId);
            const int phase = e.type == SDL_FINGERDOWN ? 0 : e.type == SDL_FINGERMOTION ? 1 : 2;
            if (pointerId < 0) {
                break; // a finger that was on the screen before the window saw it go down
            }
            if (onPointer) {
                onPointer(phase, position, pointerId);
            }
            break;
        }
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL also reports a touch as a mouse: the finger events above carry it already.
            if ((e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which) == SDL_TOUCH_MOUSEID) {
                break;
            }
            // Mouse events come in window units with y down. With a window of 800 x 600 and a
            // drawable of 1600 x 1200 the scale is 2, so the mouse at (100, 50) becomes (200, 1200
            // - 100) = (200, 1100). The scale from the widths serves both axes, and a window
            // without width falls back to 1.
            int windowW = 0;
            int windowH = 0;
            SDL_GetWindowSize(impl->window, &windowW, &windowH);
            const float scale =
                windowW > 0 ? static_cast<float>(width()) / static_cast<float>(windowW) : 1.0f;
            // SDL_Event is a union, so the position must be read from the member that matches the
            // event type.
            const int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
            const int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
            const glm::vec2 position(static_cast<float>(x) * scale,
                                     static_cast<float>(height()) - static_cast<float>(y) * scale);
            // Input is updated before onPointer runs, so a handler that asks Input for the mouse
            // position finds the one it was given.
            Input::SetMousePosition(position);
            int phase = 1;
            if (e.type != SDL_MOUSEMOTION) {
                // Every button other than left and right counts as 2, side buttons included.
                const int button = e.button.button == SDL_BUTTON_LEFT    ? 0
                                   : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                                         : 2;
                Input::SetMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
                // The other buttons are known to Input only; the user interface sees the mouse as
                // one pointer driven by the left button.
                if (button != 0) {
                    break;
                }
                phase = e.type == SDL_MOUSEBUTTONDOWN ? 0 : 2;
            }
            // Moves are passed on whether or not a button is held, so the interface can follow a
            // hovering mouse.
            if (onPointer) {
                onPointer(phase, position, 0);
            }
            break;
        }
        default:
            break;
        }
    }
    return open;
}

// Shows the finished back buffer; with vsync on, this is where the frame may wait.
void Window::Present() {
    SDL_GL_SwapWindow(impl->window);
}

} // namespace engine
