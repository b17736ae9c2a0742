// The on-screen virtual buttons: a finger on the button's place holds the named button down through
// VirtualInput, exactly like its key; a hidden button cannot be pressed; nothing stays held.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIFactory.h"
#include "engine/ui/UIInput.h"
#include "platform/input/VirtualButton.h"
#include "platform/input/VirtualInput.h"

using namespace engine;
using platform::VirtualButton;
using platform::VirtualInput;

namespace {

// Records, per frame, what the game's Update saw of "Pick".
class PickWatcher final : public Behaviour {
public:
    std::vector<char> seen; // 'D' down this frame, 'H' held, 'U' up this frame, '-' nothing

protected:
    void Update() override {
        if (VirtualInput::GetButtonDown("Pick")) {
            seen.push_back('D');
        } else if (VirtualInput::GetButtonUp("Pick")) {
            seen.push_back('U');
        } else {
            seen.push_back(VirtualInput::GetButton("Pick") ? 'H' : '-');
        }
    }
};

// A pixel canvas with one "Pick" button covering x 1000..1160, y 40..200, with a caption.
struct PickButton {
    testkit::TestWorld t;
    PickWatcher* watch = nullptr;
    GameObject* object = nullptr;
    Image* face = nullptr;
    Text* caption = nullptr;
    VirtualButton* button = nullptr;

    PickButton() {
        watch = GameObject::Create("Watch")->AddComponent<PickWatcher>();
        auto* canvas = UIFactory::CreateObject("Canvas", nullptr)->AddComponent<Canvas>();
        canvas->uiScaleMode = CanvasScaleMode::ConstantPixelSize;
        object = UIFactory::CreateObject("PickButton", &canvas->transform());
        RectTransform& r = *object->rectTransform();
        r.anchorMin = r.anchorMax = r.pivot = {0.0f, 0.0f};
        r.anchoredPosition = {1000.0f, 40.0f};
        r.sizeDelta = {160.0f, 160.0f};
        face = object->AddComponent<Image>();
        GameObject* label = UIFactory::CreateObject("Label", &object->transform());
        caption = label->AddComponent<Text>();
        caption->raycastTarget = false;
        button = object->AddComponent<VirtualButton>();
        button->buttonName = "Pick";
        button->label = Ref<Graphic>(caption);
        t.Step();
        watch->seen.clear();
    }
};

} // namespace

TEST(VirtualButton, AFingerOnItHoldsTheNamedButtonUntilItLifts) {
    PickButton b;
    UIInput::PointerDown({1080.0f, 120.0f}, 3);
    b.t.Step(2);
    UIInput::PointerUp({1080.0f, 120.0f}, 3);
    b.t.Step(2);
    EXPECT_EQ(std::string(b.watch->seen.begin(), b.watch->seen.end()), "DHU-");
    // A tap between two frames is still seen by one frame, the way a key's press is.
    b.watch->seen.clear();
    UIInput::Click({1005.0f, 45.0f}, 4);
    b.t.Step(2);
    EXPECT_EQ(std::string(b.watch->seen.begin(), b.watch->seen.end()), "D-");
}

TEST(VirtualButton, OnlyItsOwnPlaceAndOnlyWhileShown) {
    struct Case {
        const char* what;
        glm::vec2 point;
        bool hidden;
        bool interactable;
        bool pressed;
    };
    const Case cases[] = {
        {"on the button", {1150.0f, 190.0f}, false, true, true},
        {"just left of it", {995.0f, 120.0f}, false, true, false},
        {"just above it", {1080.0f, 205.0f}, false, true, false},
        {"its image switched off", {1080.0f, 120.0f}, true, true, false},
        {"not interactable", {1080.0f, 120.0f}, false, false, false},
    };
    for (const Case& c : cases) {
        PickButton b;
        b.face->SetEnabled(!c.hidden);
        b.button->SetInteractable(c.interactable);
        b.t.Step();
        b.watch->seen.clear();
        UIInput::Click(c.point, 1);
        b.t.Step();
        EXPECT_EQ(b.watch->seen.front() == 'D', c.pressed) << c.what;
    }
}

TEST(VirtualButton, TheCaptionFollowsTheImageAndADisabledButtonLetsGo) {
    PickButton b;
    b.face->SetEnabled(false);
    b.t.Step();
    EXPECT_FALSE(b.caption->enabled());
    b.face->SetEnabled(true);
    b.t.Step();
    EXPECT_TRUE(b.caption->enabled());

    b.watch->seen.clear();
    UIInput::PointerDown({1080.0f, 120.0f}, 2);
    b.t.Step();
    EXPECT_TRUE(b.button->IsHeld());
    b.object->SetActive(false); // its panel goes away under the finger
    b.t.Step();
    EXPECT_FALSE(VirtualInput::GetButton("Pick"));
    EXPECT_FALSE(b.button->IsHeld());
    EXPECT_EQ(std::string(b.watch->seen.begin(), b.watch->seen.end()), "DU");
}
