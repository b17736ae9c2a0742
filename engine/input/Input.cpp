/*
 * Keeps the current input as flag arrays inside a world service, which every query and feeding
 * call looks up through State(). Feeding calls compare a report with the held state and, when it
 * differs, update that state and raise a down or up edge. Queries only read, so edges stay visible
 * to all callers until EndFrame clears them. Axes are worked out from held keys on request, unless
 * a scripted value stands in.
 */
#include "engine/input/Input.h"

#include <array>
#include <cmath>

#include "engine/core/World.h"

namespace engine {

namespace {

constexpr std::size_t kKeys = static_cast<std::size_t>(KeyCode::Count);

// One frame's input; the early phase of the next frame clears the edges.
class InputState final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Input;
    std::array<bool, kKeys> held{};
    std::array<bool, kKeys> down{};
    std::array<bool, kKeys> up{};
    std::array<bool, 3> mouseHeld{};
    std::array<bool, 3> mouseDown{};
    std::array<bool, 3> mouseUp{};
    glm::vec2 mouse{0.0f};
    // NaN means no override, which leaves 0 usable as a scripted value that holds the axis centred
    // whatever keys are pressed.
    float horizontalOverride = NAN;
    float verticalOverride = NAN;
    // Edges reported during a frame count for that frame; they are cleared after it ends.
    void EndFrame() override {
        // Only edges are reset; held flags, the mouse position and axis overrides carry over into
        // the next frame.
        down.fill(false);
        up.fill(false);
        mouseDown.fill(false);
        mouseUp.fill(false);
    }
};

InputState& State() {
    return World::Require().Service<InputState>();
}

// There is no range check, so the key must be an enumerator below Count.
std::size_t Index(KeyCode key) {
    return static_cast<std::size_t>(key);
}

// Two keys for the same direction count once and opposite directions cancel: A with LeftArrow
// gives -1, A with D gives 0.
float KeyAxis(const InputState& s, KeyCode negative, KeyCode negativeAlt, KeyCode positive,
              KeyCode positiveAlt) {
    float value = 0.0f;
    if (s.held[Index(negative)] || s.held[Index(negativeAlt)]) {
        value -= 1.0f;
    }
    if (s.held[Index(positive)] || s.held[Index(positiveAlt)]) {
        value += 1.0f;
    }
    return value;
}

} // namespace

bool Input::GetKey(KeyCode key) {
    return State().held[Index(key)];
}
bool Input::GetKeyDown(KeyCode key) {
    return State().down[Index(key)];
}
bool Input::GetKeyUp(KeyCode key) {
    return State().up[Index(key)];
}

float Input::GetAxis(std::string_view axisName) {
    const InputState& s = State();
    if (axisName == "Horizontal") {
        return std::isnan(s.horizontalOverride)
                   ? KeyAxis(s, KeyCode::A, KeyCode::LeftArrow, KeyCode::D, KeyCode::RightArrow)
                   : s.horizontalOverride;
    }
    if (axisName == "Vertical") {
        return std::isnan(s.verticalOverride)
                   ? KeyAxis(s, KeyCode::S, KeyCode::DownArrow, KeyCode::W, KeyCode::UpArrow)
                   : s.verticalOverride;
    }
    return 0.0f;
}

bool Input::GetMouseButton(int button) {
    // The range test comes first, so an unknown button reads as false without indexing the array
    // or looking up the service.
    return button >= 0 && button < 3 && State().mouseHeld[static_cast<std::size_t>(button)];
}
bool Input::GetMouseButtonDown(int button) {
    return button >= 0 && button < 3 && State().mouseDown[static_cast<std::size_t>(button)];
}
bool Input::GetMouseButtonUp(int button) {
    return button >= 0 && button < 3 && State().mouseUp[static_cast<std::size_t>(button)];
}
glm::vec2 Input::mousePosition() {
    return State().mouse;
}

void Input::SetKey(KeyCode key, bool isDown) {
    InputState& s = State();
    const std::size_t i = Index(key);
    // Repeated reports of the same state raise no new edge. A press and release within one frame
    // leaves held false but both down and up true, so a quick tap is still seen.
    if (s.held[i] == isDown) {
        return;
    }
    s.held[i] = isDown;
    (isDown ? s.down : s.up)[i] = true;
}

void Input::SetMouseButton(int button, bool isDown) {
    if (button < 0 || button >= 3) {
        return;
    }
    InputState& s = State();
    const auto i = static_cast<std::size_t>(button);
    if (s.mouseHeld[i] == isDown) {
        return;
    }
    s.mouseHeld[i] = isDown;
    (isDown ? s.mouseDown : s.mouseUp)[i] = true;
}

void Input::SetMousePosition(glm::vec2 position) {
    State().mouse = position;
}

void Input::SetAxisOverride(std::string_view axisName, float value) {
    InputState& s = State();
    if (axisName == "Horizontal") {
        s.horizontalOverride = value;
    } else if (axisName == "Vertical") {
        s.verticalOverride = value;
    }
}

} // namespace engine
