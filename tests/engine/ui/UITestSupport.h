// Helpers for the user-interface tests: a probe component that records the calls it gets, and
// short ways to build canvases and widgets in code.
#pragma once

#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIFactory.h"

namespace uitest {

// What the probes of the world in force heard: "label:Call" entries in order.
inline engine::WorldStatic<std::vector<std::string>> heard;
std::vector<std::string> Heard();

class Probe final : public engine::Behaviour {
public:
    std::string Label = "probe";

    template <class V> void Reflect(V& v) {
        v.Field("Label", Label);
        v.Method("Hit", &Probe::Hit);
        v.Method("Volume", &Probe::Volume);
        v.Method("Flag", &Probe::Flag);
    }

    void Hit() { heard.Get().push_back(Label + ":Hit"); }
    void Volume(float value);
    void Flag(bool on) { heard.Get().push_back(Label + (on ? ":on" : ":off")); }
};

// A rectangle's layout, as the editor shows it.
struct Rect {
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 size{100.0f, 100.0f};
    glm::vec2 pivot{0.5f, 0.5f};
};
inline Rect Stretch() {
    return Rect{{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}};
}
// A fixed-size rectangle with its lower-left corner at `corner` in the canvas (anchored lower-left).
inline Rect At(glm::vec2 corner, glm::vec2 size) {
    return Rect{{0.0f, 0.0f}, {0.0f, 0.0f}, corner, size, {0.0f, 0.0f}};
}

engine::GameObject* UiObject(const std::string& name, engine::Transform* parent, const Rect& rect);
template <class T> T* Widget(const std::string& name, engine::Transform* parent, const Rect& rect) {
    return UiObject(name, parent, rect)->AddComponent<T>();
}
// A root canvas of one pixel per unit.
engine::Canvas* PixelCanvas(const std::string& name, int sortingOrder = 0);
// An Image with a Button on it; `clicks` collects the button's name on every click.
engine::GameObject* ButtonObject(const std::string& name, engine::Transform* parent, const Rect& rect,
                                 std::vector<std::string>* clicks);

} // namespace uitest
