/*
 * Draws modal dialogs and toasts with the engine's own UI objects, each under its own full-screen
 * canvas in the persistent scene. ShowModal builds a dialog, gives its buttons listeners that
 * close it before running their action, and lists it under a new id, which Close uses to find it.
 * There is one toast at a time: a new one replaces it, and EarlyFrame removes it when its time is
 * up. UsePanels tells callers whether to show panels or let the policy answer.
 */
#include "platform/native/NativePanels.h"

#include <algorithm>
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/native/NativeServices.h"

namespace platform {

namespace {

// Above the game's canvases and its fader (1000): the system draws over the app.
constexpr int kPanelOrder = 2000;
// Panels sort at 2000 plus their id, so a toast lies over those with an id below 1000.
constexpr int kToastOrder = 3000;

const glm::vec4 kDim{0.0f, 0.0f, 0.0f, 0.55f};
const glm::vec4 kWindow{0.96f, 0.96f, 0.97f, 1.0f};
const glm::vec4 kTitle{0.1f, 0.1f, 0.12f, 1.0f};
const glm::vec4 kMessage{0.25f, 0.26f, 0.3f, 1.0f};
const glm::vec4 kConfirm{0.16f, 0.45f, 0.85f, 1.0f};
const glm::vec4 kCancelColour{0.82f, 0.83f, 0.86f, 1.0f};

engine::GameObject* Root(const std::string& name, int sortingOrder) {
    engine::World& world = engine::World::Require();
    // The persistent scene lets the panel outlive a change of the game's scene.
    engine::GameObject* root = world.CreateGameObject(name, world.PersistentScene(), true);
    engine::RectTransform* rect = root->rectTransform();
    // Anchors on opposite corners with no size added make the rectangle cover the whole screen.
    rect->anchorMin = {0.0f, 0.0f};
    rect->anchorMax = {1.0f, 1.0f};
    rect->sizeDelta = {0.0f, 0.0f};
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = sortingOrder;
    canvas->uiScaleMode = engine::CanvasScaleMode::ScaleWithScreenSize;
    // Sizes in this file are in units of a 1280 by 720 screen; at 1920 by 1080 both ratios are
    // 1.5, so a 600-unit window is 900 pixels wide.
    canvas->referenceResolution = {1280.0f, 720.0f};
    canvas->matchWidthOrHeight = 0.5f;
    return root;
}

engine::GameObject* Child(engine::GameObject& parent, std::string name, glm::vec2 anchorMin,
                          glm::vec2 anchorMax, glm::vec2 position, glm::vec2 size) {
    engine::World& world = engine::World::Require();
    engine::GameObject* child = world.CreateGameObject(std::move(name), world.PersistentScene(), true);
    world.Reparent(*child, &parent);
    // Anchors are fractions of the parent, so the rectangle is set after reparenting. On an axis
    // where both anchors agree, size is the size itself; where they span the parent, it is added
    // to the span. The title's {-40, 50} in a 600-wide window therefore gives 560 by 50.
    engine::RectTransform* rect = child->rectTransform();
    rect->anchorMin = anchorMin;
    rect->anchorMax = anchorMax;
    rect->anchoredPosition = position;
    rect->sizeDelta = size;
    return child;
}

engine::Image* Fill(engine::GameObject& object, glm::vec4 colour, bool catchesPointer) {
    auto* image = object.AddComponent<engine::Image>();
    image->color = colour;
    image->raycastTarget = catchesPointer;
    return image;
}

engine::Text* Label(engine::GameObject& object, const std::string& text, int size, engine::FontStyle style,
                    glm::vec4 colour,
                    engine::HorizontalWrapMode wrap = engine::HorizontalWrapMode::Overflow) {
    auto* label = object.AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = size;
    label->fontStyle = style;
    label->alignment = engine::TextAnchor::MiddleCenter;
    label->horizontalOverflow = wrap;
    label->color = colour;
    // Texts let the pointer through, so a press on a button's caption reaches the button's own
    // image.
    label->raycastTarget = false;
    return label;
}

} // namespace

NativePanels& NativePanels::Get() {
    return engine::World::Require().Service<NativePanels>();
}

bool NativePanels::UsePanels() {
    // The policy can force either way; only Auto gets past the switch, and it means panels unless
    // the run is headless.
    switch (NativeServices::Get().Policy().Prompts) {
    case PromptMode::Policy:
        return false;
    case PromptMode::Panel:
        return true;
    case PromptMode::Auto:
        break;
    }
    return !engine::Application::isHeadless();
}

int NativePanels::ShowModal(std::string kind, std::string title, std::string message,
                            std::vector<PanelButton> buttons) {
    // The id keeps object names distinct and puts later panels on top: ids 4 and 5 sort at 2004
    // and 2005.
    const int id = nextId++;
    const std::string name = "Native" + kind + " " + std::to_string(id);
    engine::GameObject* root = Root(name, kPanelOrder + id);
    // The dimmer catches every press that misses the window: nothing below the panel reacts.
    Fill(*root, kDim, true);

    const float width = 600.0f;
    const float height = 300.0f;
    engine::GameObject* window = Child(*root, "Window", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {width, height});
    Fill(*window, kWindow, true);
    Label(*Child(*window, "Title", {0, 1}, {1, 1}, {0, -45}, {-40, 50}), title, 32, engine::FontStyle::Bold,
          kTitle);
    Label(*Child(*window, "Message", {0, 0.5f}, {1, 0.5f}, {0, 15}, {-60, 120}), message, 24,
          engine::FontStyle::Normal, kMessage, engine::HorizontalWrapMode::Wrap);

    // Cancel first (left), as the phone's dialogs place it.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const PanelButton& a, const PanelButton& b) { return a.Cancel && !b.Cancel; });
    // The texts are moved only here because the name and labels above still read them. The empty
    // list is filled with the button titles in the loop below.
    OpenPanel info{id, std::move(kind), std::move(title), std::move(message), {}, name};
    const float buttonWidth = 220.0f;
    const float gap = 30.0f;
    // The row is centred on the window. Two buttons take 2 * 220 + 30 = 470, so their centres lie
    // at -235 + 110 = -125 and at 125; a single one lies at 0. The size test keeps the unsigned
    // subtraction from wrapping when there are no buttons.
    const float total = static_cast<float>(buttons.size()) * buttonWidth +
                        static_cast<float>(buttons.size() > 1 ? buttons.size() - 1 : 0) * gap;
    float x = -total / 2.0f + buttonWidth / 2.0f;
    for (PanelButton& button : buttons) {
        engine::GameObject* object =
            Child(*window, button.Title, {0.5f, 0}, {0.5f, 0}, {x, 55}, {buttonWidth, 64});
        Fill(*object, button.Cancel ? kCancelColour : kConfirm, true);
        auto* widget = object->AddComponent<engine::Button>();
        Label(*Child(*object, "Label", {0, 0}, {1, 1}, {0, 0}, {0, 0}), button.Title, 26,
              engine::FontStyle::Bold, button.Cancel ? kTitle : glm::vec4{1, 1, 1, 1});
        // Close first: the action may open the next dialog, which must come out on top.
        widget->onClick.AddListener(
            [this, id, title = button.Title, action = std::move(button.OnPress)] {
                NativeServices::Get().Record("Panels", "Press", title);
                Close(id);
                if (action) {
                    action();
                }
            },
            root);
        info.Buttons.push_back(button.Title);
        x += buttonWidth + gap;
    }
    // Held through a Ref and not a raw pointer, so Close and Open can tell when the object is
    // already gone.
    panels.push_back(Panel{info, engine::Ref<engine::GameObject>(root)});
    return id;
}

// True means the id was listed, even if its object had already gone; a second call with the same
// id gives false.
bool NativePanels::Close(int id) {
    for (Panel& panel : panels) {
        if (panel.info.Id == id) {
            if (engine::GameObject* root = panel.root.Get()) {
                engine::Object::Destroy(root);
            }
            // Erases from the vector this loop walks, so the return has to follow at once.
            Forget(id);
            return true;
        }
    }
    return false;
}

void NativePanels::Forget(int id) {
    panels.erase(
        std::remove_if(panels.begin(), panels.end(), [id](const Panel& p) { return p.info.Id == id; }),
        panels.end());
}

std::vector<OpenPanel> NativePanels::Open() const {
    std::vector<OpenPanel> open;
    for (const Panel& panel : panels) {
        // A destroyed object can still exist for a while, marked as pending; leaving it out keeps
        // a closing panel from being reported as open.
        if (panel.root && !panel.root->IsDestroyPending()) {
            open.push_back(panel.info);
        }
    }
    return open;
}

void NativePanels::ShowToast(std::string text) {
    if (engine::GameObject* old = toast.Get()) {
        engine::Object::Destroy(old);
    }
    engine::GameObject* root = Root("NativeToast", kToastOrder);
    engine::GameObject* box = Child(*root, "Box", {0.5f, 0}, {0.5f, 0}, {0, 70}, {900, 56});
    // Does not catch the pointer, so the game under the toast can still be used.
    Fill(*box, {0.08f, 0.08f, 0.1f, 0.88f}, false);
    Label(*Child(*box, "Text", {0, 0}, {1, 1}, {0, 0}, {-30, 0}), text, 22, engine::FontStyle::Normal,
          {1, 1, 1, 1});
    toast = engine::Ref<engine::GameObject>(root);
    toastText = std::move(text);
    // Unscaled time runs on when the game is slowed or paused. A toast shown at 10 s with
    // ToastSeconds of 2 goes in the first early frame at or after 12 s.
    toastUntil = engine::Time::unscaledTime() + NativeServices::Get().Policy().ToastSeconds;
}

std::string NativePanels::Toast() const {
    // Checks the object and not just the text, which stays set if the toast is destroyed from
    // elsewhere.
    return toast && !toast->IsDestroyPending() ? toastText : std::string();
}

void NativePanels::EarlyFrame() {
    if (toast && engine::Time::unscaledTime() >= toastUntil) {
        engine::Object::Destroy(toast.Get());
        // Emptying the reference makes the following frames skip this block until the next toast.
        toast = nullptr;
        toastText.clear();
    }
}

} // namespace platform
