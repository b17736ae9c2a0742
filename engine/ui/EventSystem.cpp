/*
 * Turns pointer positions into enter, exit, down, up, click and drag calls on selectables. Each
 * down, move or up hit-tests the screen point, climbs from the graphic found to its selectable,
 * updates that pointer's hover, and then sends the remaining calls through Send, which contains
 * exceptions. Every pointer id has its own record of position, hovered and pressed widget, and the
 * state queries read those records. PressButton drives the same down, up and exit path from an
 * object's path, after checking that a real pointer could reach it. Canvases register themselves
 * and are sorted on request.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UILayout.h"

namespace engine {

namespace {

// Names are prepended while climbing, so the root comes first, as in Menu/Panel/Play. Used to
// identify objects in log messages.
std::string PathOf(const GameObject& object) {
    std::string path = object.name;
    for (const Transform* t = object.transform().parent(); t != nullptr; t = t->parent()) {
        path = t->gameObject().name + "/" + path;
    }
    return path;
}

std::string PointText(const glm::vec2& p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f)", p.x, p.y);
    return text;
}

// Where an object sits among everything loaded: scene, then sibling indices from its root down.
std::vector<int> HierarchyKey(const GameObject& object) {
    // Built from the leaf up and reversed at the end. The third child of the second child of the
    // first root in the first scene gets 0, 0, 1, 2. Vectors compare element by element, so a
    // parent sorts before its children and earlier siblings before later ones.
    std::vector<int> key;
    const Transform* t = &object.transform();
    for (; t->parent() != nullptr; t = t->parent()) {
        key.push_back(t->GetSiblingIndex());
    }
    World& world = World::Require();
    const GameObject& root = t->gameObject();
    const auto& roots = world.RootsOf(root);
    key.push_back(static_cast<int>(std::find(roots.begin(), roots.end(), &root) - roots.begin()));
    auto scenes = world.LoadedScenes();
    // The persistent scene goes last, so its objects sort after those of the loaded scenes; an
    // object whose scene matches none gets an index beyond them all.
    scenes.push_back(world.PersistentScene());
    int sceneIndex = static_cast<int>(scenes.size());
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (scenes[i] != nullptr && scenes[i]->handle == root.scene().Handle()) {
            sceneIndex = static_cast<int>(i);
        }
    }
    key.push_back(sceneIndex);
    std::reverse(key.begin(), key.end());
    return key;
}

// The selectable a hit on `object` resolves to: the nearest active, enabled one at or above it.
Selectable* HandlerFor(const GameObject& object) {
    // A disabled selectable is passed over and the search continues upwards. Interactability is
    // not considered, so a locked button still catches the hit instead of letting its parent have
    // it.
    for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        for (Selectable* s : t->gameObject().GetComponents<Selectable>()) {
            if (s->isActiveAndEnabled()) {
                return s;
            }
        }
    }
    return nullptr;
}

// Like GameObject::Find, but it also finds inactive objects, so that a press can say why it failed.
GameObject* FindIncludingInactive(std::string_view path) {
    // A leading slash restricts the first name to root objects. "/Menu/Panel/Play" splits into the
    // head "Menu", matched against every object, and the tail "Panel/Play", looked up below each
    // match.
    const bool rootOnly = !path.empty() && path.front() == '/';
    const std::string_view rest = rootOnly ? path.substr(1) : path;
    const auto slash = rest.find('/');
    const std::string_view head = rest.substr(0, slash);
    const std::string_view tail =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    GameObject* inactiveMatch = nullptr;
    for (GameObject* candidate : AllActiveObjects(true)) {
        if (candidate->name != head || (rootOnly && candidate->transform().parent() != nullptr)) {
            continue;
        }
        Transform* found = tail.empty() ? &candidate->transform() : candidate->transform().Find(tail);
        if (found == nullptr) {
            continue;
        }
        // An active match wins at once, even if an inactive one came earlier; the first inactive
        // match is kept only as a fallback.
        if (found->gameObject().activeInHierarchy()) {
            return &found->gameObject();
        }
        if (inactiveMatch == nullptr) {
            inactiveMatch = &found->gameObject();
        }
    }
    return inactiveMatch;
}

} // namespace

// --- canvases ------------------------------------------------------------------------------------

void EventSystem::RegisterCanvas(Canvas& canvas) {
    const Ref<Canvas> ref(&canvas);
    // Registering twice leaves a single entry, so a canvas cannot appear twice in RootCanvases().
    if (std::find(canvases.begin(), canvases.end(), ref) == canvases.end()) {
        canvases.push_back(ref);
    }
}

void EventSystem::UnregisterCanvas(Canvas& canvas) {
    const Ref<Canvas> ref(&canvas);
    canvases.erase(std::remove(canvases.begin(), canvases.end(), ref), canvases.end());
}

std::vector<Canvas*> EventSystem::RootCanvases() const {
    struct Entry {
        Canvas* canvas;
        std::vector<int> key;
    };
    std::vector<Entry> roots;
    for (const Ref<Canvas>& ref : canvases) {
        Canvas* canvas = ref.Get();
        // Nested canvases are left out because they belong to their root, and a Ref whose canvas
        // is gone is skipped.
        if (canvas != nullptr && canvas->isActiveAndEnabled() && canvas->isRootCanvas()) {
            roots.push_back({canvas, HierarchyKey(canvas->gameObject())});
        }
    }
    // Lowest sortingOrder first, so the topmost canvas comes last. Equal orders fall back to the
    // hierarchy key, which was computed once per canvas so that comparisons need not walk the
    // tree.
    std::sort(roots.begin(), roots.end(), [](const Entry& a, const Entry& b) {
        if (a.canvas->sortingOrder != b.canvas->sortingOrder) {
            return a.canvas->sortingOrder < b.canvas->sortingOrder;
        }
        return a.key < b.key;
    });
    std::vector<Canvas*> ordered;
    ordered.reserve(roots.size());
    for (const Entry& e : roots) {
        ordered.push_back(e.canvas);
    }
    return ordered;
}

// --- hit testing ---------------------------------------------------------------------------------

EventSystem::Hit EventSystem::Raycast(const glm::vec2& screenPoint) {
    // Rebuilt for every query, so the hit reflects the widgets as they are now and not as they
    // were last drawn. The item points into this list and is read before another build.
    scratch.Build();
    Hit hit;
    if (const UIDrawItem* item = scratch.Raycast(screenPoint)) {
        hit.graphic = item->graphic;
        // May be null: a graphic with no selectable at or above it still counts as the hit and
        // hides what lies beneath.
        hit.selectable = HandlerFor(item->graphic->gameObject());
    }
    return hit;
}

// --- pointers ------------------------------------------------------------------------------------

EventSystem::Pointer& EventSystem::PointerFor(int pointerId) {
    for (Pointer& p : pointers) {
        if (p.id == pointerId) {
            return p;
        }
    }
    // The first use of an id creates its record, which then stays, so the first delta is measured
    // from the record's initial position.
    pointers.push_back(Pointer{});
    pointers.back().id = pointerId;
    return pointers.back();
}

// Callers store the new position first and pass the old one in: moving from x 10 to x 14 gives a
// delta of 4.
PointerEventData EventSystem::EventFor(const Pointer& pointer, const glm::vec2& previous) const {
    PointerEventData event;
    event.pointerId = pointer.id;
    event.position = pointer.position;
    event.pressPosition = pointer.pressPosition;
    event.delta = pointer.position - previous;
    return event;
}

void EventSystem::Send(const Ref<Selectable>& targetRef, Hook hook, const PointerEventData& event) {
    // Through a Ref: an earlier handler of the same dispatch may have destroyed the target.
    Selectable* target = targetRef.Get();
    // An object already marked for destruction gets no further calls, even while its Ref still
    // resolves.
    if (target == nullptr || target->IsDestroyPending()) {
        return;
    }
    try {
        switch (hook) {
        case Hook::Enter:
            target->OnPointerEnter(event);
            break;
        case Hook::Exit:
            target->OnPointerExit(event);
            break;
        case Hook::Down:
            target->OnPointerDown(event);
            break;
        case Hook::Up:
            target->OnPointerUp(event);
            break;
        case Hook::Click:
            target->OnPointerClick(event);
            break;
        case Hook::Drag:
            target->OnDrag(event);
            break;
        }
    } catch (const std::exception& e) {
        // The exception stops here, so one failing handler does not keep the rest of the sequence
        // from running: an Enter still follows an Exit that threw.
        Debug::LogError("UI: a pointer handler of '" + PathOf(target->gameObject()) + "' threw: " + e.what());
    } catch (...) {
        Debug::LogError("UI: a pointer handler of '" + PathOf(target->gameObject()) + "' threw");
    }
}

void EventSystem::UpdateHover(Pointer& pointer, const Ref<Selectable>& now, const PointerEventData& event) {
    // Copied because the member is overwritten before the Exit is sent. Either side may be null,
    // which Send ignores, so moving in from empty space yields just an Enter.
    const Ref<Selectable> before = pointer.hovered;
    if (before == now) {
        return;
    }
    // The new state is in place before the handlers run, so that they read it.
    pointer.hovered = now;
    Send(before, Hook::Exit, event);
    Send(now, Hook::Enter, event);
}

void EventSystem::PointerDown(const glm::vec2& screenPoint, int pointerId) {
    Pointer& pointer = PointerFor(pointerId);
    if (pointer.down) {
        // The up of an earlier press never came (a lost touch): let it go without a click.
        const Ref<Selectable> stale = pointer.pressed;
        // Cleared before the Up is sent, so that the handler no longer sees itself as pressed. The
        // event carries the old position and a zero delta.
        pointer.down = false;
        pointer.pressed = nullptr;
        Send(stale, Hook::Up, EventFor(pointer, pointer.position));
    }
    const glm::vec2 previous = pointer.position;
    pointer.position = screenPoint;
    pointer.pressPosition = screenPoint;
    const Ref<Selectable> target(Raycast(screenPoint).selectable);
    const PointerEventData event = EventFor(pointer, previous);
    // Hover comes first, so a touch that lands without any earlier move still delivers Enter
    // before Down.
    UpdateHover(pointer, target, event);
    // Set before the Down handler runs, so IsPressing() is already true inside it.
    pointer.down = true;
    pointer.pressed = target;
    Send(target, Hook::Down, event);
}

void EventSystem::PointerMove(const glm::vec2& screenPoint, int pointerId) {
    Pointer& pointer = PointerFor(pointerId);
    const glm::vec2 previous = pointer.position;
    pointer.position = screenPoint;
    const PointerEventData event = EventFor(pointer, previous);
    UpdateHover(pointer, Ref<Selectable>(Raycast(screenPoint).selectable), event);
    if (pointer.down) {
        // Drags go to the widget that took the down, wherever the pointer is now; a slider keeps
        // following a pointer that has left it.
        Send(pointer.pressed, Hook::Drag, event);
    }
}

void EventSystem::PointerUp(const glm::vec2& screenPoint, int pointerId) {
    Pointer& pointer = PointerFor(pointerId);
    const glm::vec2 previous = pointer.position;
    pointer.position = screenPoint;
    const PointerEventData event = EventFor(pointer, previous);
    // Remembered here because the fields are reset before the handlers that need them are called.
    const bool wasDown = pointer.down;
    const Ref<Selectable> pressed = pointer.pressed;
    // Released before any handler runs: a click handler sees the widget no longer pressed.
    pointer.down = false;
    pointer.pressed = nullptr;
    const Ref<Selectable> under(Raycast(screenPoint).selectable);
    UpdateHover(pointer, under, event);
    // Without a press, or with its target destroyed meanwhile, the release only updates hover.
    if (!wasDown || pressed.Get() == nullptr) {
        return;
    }
    // Sent even when the pointer was released elsewhere, so that a pressed widget can always
    // finish its press.
    Send(pressed, Hook::Up, event);
    // Only the selectable that got the down can be clicked, and only if the up is over it.
    if (under == pressed) {
        // Send resolves the Ref again, so a widget destroyed by its own Up handler gets no click.
        Send(pressed, Hook::Click, event);
    }
}

void EventSystem::PointerExit(int pointerId) {
    Pointer& pointer = PointerFor(pointerId);
    // Only hover ends. A press in progress is kept, and later moves still drag its target.
    UpdateHover(pointer, Ref<Selectable>(), EventFor(pointer, pointer.position));
}

// Needs the same pointer to have pressed the widget and still be over it: sliding off makes this
// false, and sliding back with the pointer held makes it true again.
bool EventSystem::IsPressing(const Selectable& selectable) const {
    for (const Pointer& p : pointers) {
        if (p.down && p.pressed.Get() == &selectable && p.hovered.Get() == &selectable) {
            return true;
        }
    }
    return false;
}

bool EventSystem::IsHovering(const Selectable& selectable) const {
    for (const Pointer& p : pointers) {
        if (p.hovered.Get() == &selectable) {
            return true;
        }
    }
    return false;
}

// Unlike IsPressing(), this ignores where the pointer is now. Null also means that the pressed
// widget has been destroyed.
Selectable* EventSystem::PressedBy(int pointerId) const {
    for (const Pointer& p : pointers) {
        if (p.id == pointerId && p.down) {
            return p.pressed.Get();
        }
    }
    return nullptr;
}

// Returns true once the press has been sent, whatever the handlers then did. Each refusal logs its
// own reason and sends nothing.
bool EventSystem::PressButton(std::string_view path, int pointerId) {
    const std::string label = "PressButton(\"" + std::string(path) + "\"): ";
    GameObject* object = FindIncludingInactive(path);
    if (object == nullptr) {
        Debug::LogWarning(label + "no object at that path");
        return false;
    }
    if (!object->activeInHierarchy()) {
        Debug::LogWarning(label + "the object is inactive");
        return false;
    }
    const RectTransform* rect = object->rectTransform();
    if (rect == nullptr) {
        Debug::LogWarning(label + "the object is not a user-interface object (no RectTransform)");
        return false;
    }
    // Resolved exactly as a hit would be, so the path may name a label inside a button as well as
    // the button itself.
    Selectable* wanted = HandlerFor(*object);
    if (wanted == nullptr) {
        Debug::LogWarning(label + "no enabled Button or other selectable at or above the object");
        return false;
    }
    const glm::vec2 centre = UILayout::GetScreenCenter(*rect);
    const glm::vec2 screen = Screen::size();
    // Written as a negated range check so that a NaN coordinate, for which every comparison is
    // false, is refused too. Points on the screen's edge are accepted.
    if (!(centre.x >= 0.0f && centre.y >= 0.0f && centre.x <= screen.x && centre.y <= screen.y)) {
        Debug::LogWarning(label + "its centre " + PointText(centre) + " is off the screen");
        return false;
    }
    const Hit hit = Raycast(centre);
    // Compares selectables and not graphics: the button's own label over its centre is no
    // obstacle, while a graphic that belongs to another widget is.
    if (hit.selectable != wanted) {
        if (hit.graphic == nullptr) {
            Debug::LogWarning(label + "nothing the pointer can hit at " + PointText(centre) +
                              " (no raycast target there, or a CanvasGroup lets the pointer through)");
        } else {
            std::string what = "'" + PathOf(hit.graphic->gameObject()) + "'";
            // The owner is named only when it sits on a different object from the graphic, to
            // avoid printing the same path twice.
            if (hit.selectable != nullptr && &hit.selectable->gameObject() != &hit.graphic->gameObject()) {
                what += " (of '" + PathOf(hit.selectable->gameObject()) + "')";
            }
            Debug::LogWarning(label + "covered at " + PointText(centre) + " by " + what);
        }
        return false;
    }
    // Asked separately because a locked widget still passes the hit test and would swallow the
    // click silently.
    if (!wanted->IsInteractable()) {
        Debug::LogWarning(label + "'" + PathOf(wanted->gameObject()) + "' is not interactable");
        return false;
    }
    PointerDown(centre, pointerId);
    PointerUp(centre, pointerId);
    // Ends the hover that the down began, so the simulated pointer does not leave the widget
    // highlighted.
    PointerExit(pointerId);
    return true;
}

} // namespace engine
