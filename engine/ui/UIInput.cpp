#include "engine/ui/UIInput.h"

#include "engine/core/World.h"
#include "engine/ui/EventSystem.h"

namespace engine {

namespace {
EventSystem& Events() {
    return World::Require().Service<EventSystem>();
}
// Presses by path use a pointer id of their own, so that they never cut into a held finger.
constexpr int kPressPointer = -1;
} // namespace

void UIInput::PointerDown(const glm::vec2& screenPoint, int pointerId) {
    Events().PointerDown(screenPoint, pointerId);
}

void UIInput::PointerMove(const glm::vec2& screenPoint, int pointerId) {
    Events().PointerMove(screenPoint, pointerId);
}

void UIInput::PointerUp(const glm::vec2& screenPoint, int pointerId) {
    Events().PointerUp(screenPoint, pointerId);
}

void UIInput::PointerExit(int pointerId) {
    Events().PointerExit(pointerId);
}

void UIInput::Click(const glm::vec2& screenPoint, int pointerId) {
    EventSystem& events = Events();
    events.PointerDown(screenPoint, pointerId);
    events.PointerUp(screenPoint, pointerId);
}

bool UIInput::PressButton(std::string_view path) {
    return Events().PressButton(path, kPressPointer);
}

} // namespace engine
