/*
 * Builds small widget trees for the tests and records what their listeners hear. The builders all
 * go through UiObject, which creates the object and copies the layout onto its RectTransform
 * before any widget component is added. Probe calls append to one shared list, which tests read
 * back through Heard.
 */
#include "tests/engine/ui/UITestSupport.h"

#include <cstdio>

#include "engine/data/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace uitest {

// Returns a copy, so a result kept by a test does not change with later calls.
std::vector<std::string> Heard() {
    return heard.Get();
}

void Probe::Volume(float value) {
    char text[32];
    // %g drops trailing zeros, so -60.0f is recorded as "-60".
    std::snprintf(text, sizeof text, "%g", value);
    heard.Get().push_back(Label + ":Volume:" + text);
}

engine::GameObject* UiObject(const std::string& name, engine::Transform* parent, const Rect& rect) {
    engine::GameObject* object = engine::UIFactory::CreateObject(name, parent);
    engine::RectTransform& r = *object->rectTransform();
    r.anchorMin = rect.anchorMin;
    r.anchorMax = rect.anchorMax;
    r.anchoredPosition = rect.position;
    r.sizeDelta = rect.size;
    r.pivot = rect.pivot;
    return object;
}

engine::Canvas* PixelCanvas(const std::string& name, int sortingOrder) {
    auto* canvas = Widget<engine::Canvas>(name, nullptr, Rect{});
    canvas->uiScaleMode = engine::CanvasScaleMode::ConstantPixelSize;
    canvas->sortingOrder = sortingOrder;
    return canvas;
}

engine::GameObject* ButtonObject(const std::string& name, engine::Transform* parent, const Rect& rect,
                                 std::vector<std::string>* clicks) {
    engine::GameObject* object = UiObject(name, parent, rect);
    object->AddComponent<engine::Image>();
    auto* button = object->AddComponent<engine::Button>();
    // Null means that clicks are not collected. The listener copies the name but keeps the
    // pointer, so the list must outlive any click on the button.
    if (clicks != nullptr) {
        button->onClick.AddListener([clicks, name] { clicks->push_back(name); });
    }
    return object;
}

} // namespace uitest

ENGINE_REGISTER_COMPONENT_AS(uitest::Probe, "UiProbe")
