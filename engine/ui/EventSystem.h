// EventSystem: the per-world service that takes pointer input (mouse, touch, scripted presses)
// to the widgets. Reached through UIInput, or World::Require().Service<EventSystem>().
//
// A pointer event goes to the topmost raycastable graphic under the pointer (UIDrawList's order),
// then to the nearest active, enabled Selectable at or above that graphic's object. Down and up
// go to the selectable that got the down; a click follows only when the up is over that same
// selectable. Moves send drags to the pressed selectable and keep hover (highlight) up to date.
// Several pointers (fingers) are tracked independently by id.
//
// Events are dispatched at once, on the caller's stack (the window's input pump at the start of a
// frame, or a test). A handler that throws is logged as an engine error and the dispatch goes on.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/ui/Records.h"
#include "engine/ui/UIDrawList.h"

namespace engine {

class Canvas;
class GameObject;
class Graphic;
class Selectable;

class EventSystem final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Ui;
    // --- canvases (Canvas registers itself while enabled) ------------------------------------------
    void RegisterCanvas(Canvas& canvas);
    void UnregisterCanvas(Canvas& canvas);
    // The active, enabled root canvases, back to front.
    std::vector<Canvas*> RootCanvases() const;
    // Every registered canvas, nested ones and inactive ones included, in registration order.
    const std::vector<Ref<Canvas>>& RegisteredCanvases() const { return canvases; }

    // --- hit testing -----------------------------------------------------------------------------
    struct Hit {
        Graphic* graphic = nullptr;       // the topmost raycastable graphic under the point
        Selectable* selectable = nullptr; // the selectable that the event goes to, if any
    };
    Hit Raycast(const glm::vec2& screenPoint);

    // --- pointers --------------------------------------------------------------------------------
    void PointerDown(const glm::vec2& screenPoint, int pointerId = 0);
    void PointerMove(const glm::vec2& screenPoint, int pointerId = 0);
    void PointerUp(const glm::vec2& screenPoint, int pointerId = 0);
    // The pointer has left the screen (a finger lifted, the mouse left the window): no more hover.
    void PointerExit(int pointerId = 0);
    // Taps the widget at `path` where a finger would (down, up, finger gone): see UIInput::PressButton.
    bool PressButton(std::string_view path, int pointerId);

    bool IsPressing(const Selectable& selectable) const;
    bool IsHovering(const Selectable& selectable) const;
    // The selectable pointer `pointerId` is holding down, or null.
    Selectable* PressedBy(int pointerId) const;

private:
    struct Pointer {
        int id = 0;
        glm::vec2 position{0.0f};
        glm::vec2 pressPosition{0.0f};
        bool down = false;
        Ref<Selectable> pressed;
        Ref<Selectable> hovered;
    };
    enum class Hook { Enter, Exit, Down, Up, Click, Drag };

    Pointer& PointerFor(int pointerId);
    PointerEventData EventFor(const Pointer& pointer, const glm::vec2& previous) const;
    void UpdateHover(Pointer& pointer, const Ref<Selectable>& now, const PointerEventData& event);
    void Send(const Ref<Selectable>& target, Hook hook, const PointerEventData& event);

    std::vector<Ref<Canvas>> canvases;
    std::deque<Pointer> pointers; // a deque: handlers may add pointers while one is referenced
    UIDrawList scratch;
};

} // namespace engine
