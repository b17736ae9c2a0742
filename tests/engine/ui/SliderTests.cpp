// Sliders and toggles driven by scripted pointer input over several frames.
#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILayout.h"
#include "tests/engine/ui/UITestSupport.h"

using namespace engine;
using uitest::At;
using uitest::Rect;

namespace {

// A slider laid out like the editor's default one: a background, a fill area with a fill, and a
// handle slide area with a handle; the slide areas span x 110..310 on screen (200 pixels), y 200..220.
struct SliderRig {
    Slider* slider = nullptr;
    RectTransform* fill = nullptr;
    RectTransform* handle = nullptr;
    // Values in the order of the notifications. The listener captures `this`, so the rig must not
    // be copied or moved.
    std::vector<float> changes;

    explicit SliderRig(SliderDirection direction = SliderDirection::LeftToRight) {
        Canvas* canvas = uitest::PixelCanvas("Canvas");
        // The root covers x 100..320. The -20 on both areas takes 10 off each end and leaves
        // 110..310, so the handle, 20 wide, stays inside the root even at the ends.
        GameObject* root = uitest::UiObject("Volume", &canvas->transform(), At({100, 200}, {220, 20}));
        uitest::Widget<Image>("Background", &root->transform(), uitest::Stretch());
        GameObject* fillArea =
            uitest::UiObject("Fill Area", &root->transform(), Rect{{0, 0}, {1, 1}, {0, 0}, {-20, 0}});
        fill = uitest::Widget<Image>("Fill", &fillArea->transform(), uitest::Stretch())
                   ->gameObject()
                   .rectTransform();
        GameObject* slideArea =
            uitest::UiObject("Handle Slide Area", &root->transform(), Rect{{0, 0}, {1, 1}, {0, 0}, {-20, 0}});
        // The x anchors meet in one point: the slider places the handle by moving them, and the 20
        // remains its width.
        handle =
            uitest::Widget<Image>("Handle", &slideArea->transform(), Rect{{0, 0}, {0, 1}, {0, 0}, {20, 0}})
                ->gameObject()
                .rectTransform();
        slider = root->AddComponent<Slider>();
        slider->direction = direction;
        slider->fillRect = fill;
        slider->handleRect = handle;
        // Added last, so that nothing the set-up above may cause ends up in `changes`.
        slider->onValueChanged.AddListener([this](float v) { changes.push_back(v); });
    }
};

// Screen x for a fraction of the slide area: 0.25 gives 160. Fractions outside 0..1 give points
// beyond its ends.
float AtFraction(float f) {
    return 110.0f + 200.0f * f;
}

} // namespace

TEST(Slider, DragSetsWholeValuesAndNotifiesOnlyOnChange) {
    testkit::TestWorld t;
    SliderRig rig;
    // With the range 0..10 a fraction times 10 is the raw value: 0.26 gives 2.6, which is rounded
    // to 3.
    rig.slider->SetMaxValue(10.0f);
    rig.slider->SetWholeNumbers(true);
    ASSERT_TRUE(rig.changes.empty()) << "setting up the range from 0 changes nothing";

    // Each frame one pointer event, then the value the slider must hold.
    struct Frame {
        enum { Down, Move, Up } act;
        float x;
        float value;
    };
    // The first press is at x 162, clear of the handle at 100..120, so the value jumps there and
    // no grab offset enters the later moves.
    const Frame script[] = {
        {Frame::Down, AtFraction(0.26f), 3}, // rounded to the nearest whole number
        {Frame::Move, AtFraction(0.29f), 3}, // still 3: no notification
        {Frame::Move, AtFraction(0.61f), 6}, {Frame::Move, AtFraction(1.4f), 10}, // beyond the end: clamped
        {Frame::Move, 2000.0f, 10},          // far beyond: still clamped, no notification
        {Frame::Move, AtFraction(-0.5f), 0}, // dragging goes on outside the slider
        {Frame::Up, AtFraction(0.5f), 5},    // moved there, then released
    };
    for (const Frame& f : script) {
        const glm::vec2 at{f.x, 210.0f};
        if (f.act == Frame::Down) {
            UIInput::PointerDown(at);
        } else if (f.act == Frame::Move) {
            UIInput::PointerMove(at);
        } else {
            UIInput::PointerMove(at);
            UIInput::PointerUp(at);
        }
        t.Step();
        EXPECT_EQ(rig.slider->value(), f.value) << "pointer at x " << f.x;
    }
    // Seven frames but five notifications: 0.29 repeats the 3 and x 2000 repeats the 10.
    EXPECT_EQ(rig.changes, (std::vector<float>{3, 6, 10, 0, 5}));
    // The parts follow the value: the fill reaches half way, the handle sits at the middle.
    EXPECT_FLOAT_EQ(rig.fill->anchorMax.x, 0.5f);
    EXPECT_FLOAT_EQ(rig.handle->anchorMin.x, 0.5f);
    EXPECT_NEAR(UILayout::GetScreenCenter(*rig.handle).x, AtFraction(0.5f), 1e-3f);

    UIInput::PointerMove({AtFraction(0.9f), 210.0f});
    EXPECT_EQ(rig.slider->value(), 5) << "no drag after the release";
}

TEST(Slider, ValuesAreClampedToTheRange) {
    testkit::TestWorld t;
    SliderRig rig;
    rig.slider->SetMinValue(-80.0f);
    rig.slider->SetMaxValue(0.0f);
    rig.changes.clear();
    struct Case {
        bool whole;
        float input;
        float expected;
    };
    const Case cases[] = {{false, -100, -80},  {false, 5, 0},       {false, -40.4f, -40.4f},
                          {true, -40.4f, -40}, {true, -40.6f, -41}, {false, -80, -80}};
    for (const Case& c : cases) {
        // None of the cases expects -20, so each is a real change and must notify exactly once,
        // with the clamped or rounded value and not the raw input.
        rig.slider->SetValueWithoutNotify(-20.0f);
        rig.slider->SetWholeNumbers(c.whole);
        rig.changes.clear();
        rig.slider->SetValue(c.input);
        EXPECT_EQ(rig.slider->value(), c.expected) << c.input << (c.whole ? " whole" : "");
        EXPECT_EQ(rig.changes, std::vector<float>{c.expected}) << c.input;
    }
    rig.changes.clear();
    // The last case left the slider at -80, so this changes nothing.
    rig.slider->SetValue(-80.0f);
    EXPECT_TRUE(rig.changes.empty()) << "setting the same value again";
    rig.slider->SetValueWithoutNotify(-10.0f);
    EXPECT_EQ(rig.slider->value(), -10.0f);
    EXPECT_TRUE(rig.changes.empty());
    // The value -10 lies below the new minimum and moves up to -5, the low end of the range, hence
    // the normalized 0.
    rig.slider->SetMinValue(-5.0f);
    EXPECT_EQ(rig.changes, std::vector<float>{-5.0f}) << "a narrower range moves the value and notifies";
    EXPECT_FLOAT_EQ(rig.slider->normalizedValue(), 0.0f);

    // Whole numbers stay inside a range whose ends are not whole.
    rig.slider->SetMinValue(0.5f);
    rig.slider->SetMaxValue(2.5f);
    rig.slider->SetWholeNumbers(true);
    // 3 is clamped to 2.5, and rounding that up would leave the range, so the result is 2, the
    // highest whole number inside. Likewise 0 is clamped to 0.5 and must end at 1, not 0.
    for (const auto& [input, expected] : {std::pair{2.4f, 2.0f}, {3.0f, 2.0f}, {0.0f, 1.0f}, {1.5f, 2.0f}}) {
        rig.slider->SetValue(input);
        EXPECT_EQ(rig.slider->value(), expected) << input << " in 0.5..2.5, whole numbers";
    }
}

TEST(Slider, DirectionsMapThePointerAlongTheirAxis) {
    struct Case {
        SliderDirection direction;
        // Vertical sliders read y: 205 is 5 of 20 pixels up, so 0.25 from the bottom and 0.75 from
        // the top.
        glm::vec2 at;
        float value;
    };
    // The slide area spans x 110..310 and y 200..220.
    const Case cases[] = {
        {SliderDirection::LeftToRight, {AtFraction(0.25f), 210}, 0.25f},
        {SliderDirection::RightToLeft, {AtFraction(0.25f), 210}, 0.75f},
        {SliderDirection::BottomToTop, {150, 205}, 0.25f},
        {SliderDirection::TopToBottom, {150, 205}, 0.75f},
    };
    for (const Case& c : cases) {
        testkit::TestWorld t;
        SliderRig rig(c.direction);
        // The fill area spans the same pixels as the slide area, so the expected fractions hold
        // without the handle.
        rig.slider->handleRect = nullptr; // no handle to grab: a press anywhere sets the value
        UIInput::Click(c.at);
        EXPECT_NEAR(rig.slider->value(), c.value, 1e-5f) << EnumToString(c.direction);
    }
}

TEST(Slider, GrabbingTheHandleDoesNotMakeItJump) {
    testkit::TestWorld t;
    SliderRig rig;
    rig.slider->SetValue(0.5f);
    rig.changes.clear();
    const float handleCentre = AtFraction(0.5f);
    // The handle covers 200..220, so x 216 grabs it 6 off its centre. Jumping to the pointer would
    // give 106 / 200 = 0.53; the later move of 40 pixels adds 40 / 200 = 0.2.
    UIInput::PointerDown({handleCentre + 6.0f, 210.0f}); // taken right of its centre
    t.Step();
    EXPECT_EQ(rig.slider->value(), 0.5f);
    UIInput::PointerMove({handleCentre + 6.0f + 40.0f, 210.0f});
    t.Step();
    EXPECT_NEAR(rig.slider->value(), 0.7f, 1e-5f) << "moves by the drag, keeping the grab offset";
    UIInput::PointerUp({handleCentre + 46.0f, 210.0f});

    rig.slider->interactable = false;
    // On an interactable slider x 130 would set 0.1.
    UIInput::Click({AtFraction(0.1f), 210.0f});
    EXPECT_NEAR(rig.slider->value(), 0.7f, 1e-5f) << "a locked slider does not move";
}

TEST(Toggle, AClickFlipsItAndItsCheckMark) {
    testkit::TestWorld t;
    Canvas* canvas = uitest::PixelCanvas("Canvas");
    GameObject* box = uitest::UiObject("Sound", &canvas->transform(), At({100, 100}, {40, 40}));
    // Needed while the toggle is off: the check mark is disabled then, and the box's own image has
    // to catch the click.
    box->AddComponent<Image>();
    auto* mark = uitest::Widget<Image>("Checkmark", &box->transform(), uitest::Stretch());
    auto* toggle = box->AddComponent<Toggle>();
    toggle->graphic = mark;
    std::vector<bool> changes;
    toggle->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });

    // The toggle starts on, so the first click turns it off.
    for (bool expected : {false, true, false}) {
        UIInput::Click({120, 120});
        t.Step();
        EXPECT_EQ(toggle->isOn(), expected);
        EXPECT_EQ(mark->enabled(), expected) << "the check mark shows exactly while on";
    }
    // Already off, so there is no change to report, and the next call changes the value silently;
    // the list keeps just the three clicks.
    toggle->SetIsOn(false);
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false}));
}
