// Layout of RectTransforms: canvas scaling, nested anchors and pivots, and the editing helpers.
#include <array>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UILayout.h"
#include "tests/engine/ui/UITestSupport.h"

using namespace engine;
using uitest::Rect;

namespace {

// Each side is checked on its own, so a failure shows which side is off, and `what` names the case
// and object. The tolerance is absolute and serves canvas units and pixels alike.
void ExpectRect(const UIRect& actual, const UIRect& expected, const std::string& what) {
    constexpr float kTolerance = 1e-3f;
    EXPECT_NEAR(actual.min.x, expected.min.x, kTolerance) << what;
    EXPECT_NEAR(actual.min.y, expected.min.y, kTolerance) << what;
    EXPECT_NEAR(actual.max.x, expected.max.x, kTolerance) << what;
    EXPECT_NEAR(actual.max.y, expected.max.y, kTolerance) << what;
}

void ExpectPoint(const glm::vec2& actual, const glm::vec2& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

} // namespace

// Matching weighs the two ratios screen / reference: weight 0 takes the width, 1920 / 1280 = 1.5,
// and weight 1 the height, 1280 / 720 = 1.78. Weight 0.5 combines 0.5625 and 1.78 to exactly 1,
// their geometric mean; a plain average would give about 1.17. Expand takes the smaller ratio and
// Shrink the larger. A zero constant or a zero reference side falls back to the neutral factor 1.
TEST(CanvasScale, ReferenceResolutionsScaleToAnyScreen) {
    struct Case {
        glm::vec2 screen;
        CanvasScaleMode mode;
        float constant;
        glm::vec2 reference;
        ScreenMatchMode match;
        float weight;
        float expected;
    };
    const auto WithSize = CanvasScaleMode::ScaleWithScreenSize;
    const auto Pixels = CanvasScaleMode::ConstantPixelSize;
    const auto Match = ScreenMatchMode::MatchWidthOrHeight;
    const Case cases[] = {
        {{1920, 1080}, WithSize, 1, {1280, 720}, Match, 0.0f, 1.5f},
        {{720, 1280}, WithSize, 1, {1280, 720}, Match, 0.0f, 0.5625f}, // landscape layout on a portrait
                                                                       // screen
        {{720, 1280}, WithSize, 1, {1280, 720}, Match, 1.0f, 1280.0f / 720.0f},
        {{720, 1280}, WithSize, 1, {1280, 720}, Match, 0.5f, 1.0f}, // halving one side, doubling the other
        {{720, 1280}, WithSize, 1, {1280, 720}, ScreenMatchMode::Expand, 0.0f, 0.5625f},
        {{720, 1280}, WithSize, 1, {1280, 720}, ScreenMatchMode::Shrink, 0.0f, 1280.0f / 720.0f},
        {{1080, 1920}, WithSize, 1, {720, 1280}, Match, 0.0f, 1.5f}, // portrait layout, portrait screen
        {{1080, 2400}, WithSize, 1, {720, 1280}, Match, 1.0f, 1.875f},
        {{1080, 2400}, WithSize, 1, {720, 1280}, Match, 7.0f, 1.875f}, // weight clamped to 1
        {{1024, 768}, Pixels, 2.0f, {1280, 720}, Match, 0.0f, 2.0f},
        {{1024, 768}, Pixels, 0.0f, {1280, 720}, Match, 0.0f, 1.0f}, // unusable factor
        {{1024, 768}, WithSize, 1, {0, 720}, Match, 0.0f, 1.0f},     // unusable reference
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Canvas::ScaleFactorFor(c.screen, c.mode, c.constant, c.reference, c.match, c.weight),
                    c.expected, 1e-4f)
            << c.screen.x << "x" << c.screen.y << " ref " << c.reference.x << "x" << c.reference.y
            << " weight " << c.weight;
    }
}

TEST(Layout, NestedStretchedAndAnchoredRectsWithPivots) {
    // Canvas
    //   Panel   stretched, 20 in from the sides and 10 from top and bottom, moved 10 to the right
    //     Bar   across the panel's top, 10 in on both sides, 50 high, 5 below the top (pivot at its top)
    //       Icon 40x40 at the bar's left end, 5 in, centred vertically (pivot at its left)
    //     Corner 100x30 in the panel's lower-right corner, 10 in (pivot lower-right)
    struct Case {
        int width, height;
        CanvasScaleMode mode;
        // Pixels per canvas unit: the screen size is divided by it to get the canvas size, and
        // rectangles are multiplied by it to get pixels.
        float expectedScale;
    };
    // 1024x768 comes in both modes: the canvas is 1024x768 units at scale 1, but 1280x960 units at
    // 0.8.
    const Case cases[] = {
        {1280, 720, CanvasScaleMode::ConstantPixelSize, 1.0f},
        {1024, 768, CanvasScaleMode::ConstantPixelSize, 1.0f},
        {1280, 720, CanvasScaleMode::ScaleWithScreenSize, 1.0f},
        {1024, 768, CanvasScaleMode::ScaleWithScreenSize, 0.8f}, // reference 1280x720, matching the width
        {720, 1280, CanvasScaleMode::ScaleWithScreenSize, 0.5625f},
    };
    for (const Case& c : cases) {
        testkit::TestWorld t;
        Screen::SetResolution(c.width, c.height);
        auto* canvas = uitest::Widget<Canvas>("Canvas", nullptr, Rect{});
        canvas->uiScaleMode = c.mode;
        canvas->referenceResolution = {1280, 720};
        // Anchors from 0 to 1 make the size relative to the parent: -40 leaves a width of w - 40,
        // at first centred as 20..w - 20, and the shift of 10 turns that into 30..w - 10.
        // Vertically, -20 leaves 10..h - 10.
        auto* panel =
            uitest::UiObject("Panel", &canvas->transform(), Rect{{0, 0}, {1, 1}, {10, 0}, {-40, -20}});
        // The anchors lie along the panel's top edge, so the width is relative, w - 40 - 20, and
        // the height is a plain 50. With the pivot on the bar's top, -5 puts that top at h - 10 -
        // 5 = h - 15.
        auto* bar =
            uitest::UiObject("Bar", &panel->transform(), Rect{{0, 1}, {1, 1}, {0, -5}, {-20, 50}, {0.5f, 1}});
        // Both anchors meet at the middle of the bar's left edge, (40, h - 40), so 40x40 is the
        // real size, and the pivot 5 further right gives x 45..85.
        auto* icon = uitest::UiObject("Icon", &bar->transform(),
                                      Rect{{0, 0.5f}, {0, 0.5f}, {5, 0}, {40, 40}, {0, 0.5f}});
        // The pivot lands at (w - 10 - 10, 10 + 10), and the size extends left and up from there.
        auto* corner = uitest::UiObject("Corner", &panel->transform(),
                                        Rect{{1, 0}, {1, 0}, {-10, 10}, {100, 30}, {1, 0}});

        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                                  std::string(EnumToString(c.mode));
        // The expected rectangles are built from this scale, so with a wrong one the checks below
        // would tell nothing and the test stops here.
        ASSERT_NEAR(canvas->ScaleFactor(), c.expectedScale, 1e-5f) << label;
        const float w = static_cast<float>(c.width) / c.expectedScale; // the canvas in its units
        const float h = static_cast<float>(c.height) / c.expectedScale;
        const UIRect panelRect{{30, 10}, {w - 10, h - 10}};
        const UIRect barRect{{40, h - 65}, {w - 20, h - 15}};
        const UIRect iconRect{{45, h - 60}, {85, h - 20}};
        const UIRect cornerRect{{w - 120, 20}, {w - 20, 50}};
        const std::pair<GameObject*, UIRect> expected[] = {{&canvas->gameObject(), UIRect{{0, 0}, {w, h}}},
                                                           {panel, panelRect},
                                                           {bar, barRect},
                                                           {icon, iconRect},
                                                           {corner, cornerRect}};
        for (const auto& [object, rect] : expected) {
            const RectTransform& r = *object->rectTransform();
            // One rectangle is read in canvas units and in pixels. On the scaled 1024x768 screen
            // the corner's left edge is at 1280 - 120 = 1160 units, or 928 pixels.
            ExpectRect(UILayout::GetCanvasRect(r), rect, label + " " + object->name + " in canvas units");
            ExpectRect(UILayout::GetWorldRect(r),
                       UIRect{rect.min * c.expectedScale, rect.max * c.expectedScale},
                       label + " " + object->name + " in pixels");
        }
        // The own-unit rectangle is relative to the pivot.
        ExpectRect(UILayout::GetRect(*icon->rectTransform()), UIRect{{0, -20}, {40, 20}},
                   label + " icon rect");
        // The screen position is that of the pivot, not of the centre: at scale 0.8, (1260, 20)
        // units become (1008, 16) pixels.
        ExpectPoint(UILayout::GetScreenPosition(*corner->rectTransform()),
                    glm::vec2(w - 20, 20) * c.expectedScale, label + " corner pivot");
    }
}

// The rectangles are read right after each change of resolution, with no Step between, so the
// layout must not wait for the next frame.
TEST(Layout, ScreenChangesShowAtOnce) {
    testkit::TestWorld t;
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);
    auto* canvas = uitest::PixelCanvas("Canvas");
    auto* strip =
        uitest::UiObject("Strip", &canvas->transform(), Rect{{0, 0}, {1, 0}, {0, 0}, {0, 100}, {0.5f, 0}});
    ExpectRect(UILayout::GetWorldRect(*strip->rectTransform()), UIRect{{0, 0}, {1280, 100}}, "landscape");
    Screen::SetResolution(720, 1280);
    EXPECT_TRUE(Screen::isPortrait());
    ExpectRect(UILayout::GetWorldRect(*strip->rectTransform()), UIRect{{0, 0}, {720, 100}}, "portrait");
    // One bad side is enough: the width keeps its 720 and a single error is logged.
    Screen::SetResolution(0, 500);
    EXPECT_EQ(Screen::width(), 720) << "a size that is not positive is refused";
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "Screen.SetResolution"), 1);
}

TEST(Layout, RotationAndScaleTurnTheRectangleAboutItsPivot) {
    testkit::TestWorld t;
    auto* canvas = uitest::PixelCanvas("Canvas");
    // The pivot stays at the centre, so before any turn the bar covers 250..350 by 180..220.
    auto* bar = uitest::UiObject("Bar", &canvas->transform(), Rect{{0, 0}, {0, 0}, {300, 200}, {100, 40}});
    RectTransform& r = *bar->rectTransform();
    // A positive angle about z turns counter-clockwise. The half sizes 50 and 20 swap axes, giving
    // 300 -/+ 20 and 200 -/+ 50.
    r.localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    ExpectRect(UILayout::GetWorldRect(r), UIRect{{280, 150}, {320, 250}}, "turned a quarter");
    EXPECT_TRUE(UILayout::ContainsScreenPoint(r, {300, 245}));
    EXPECT_FALSE(UILayout::ContainsScreenPoint(r, {345, 200})) << "inside the unturned rectangle only";
    // Corners follow the turn: the lower-left corner of the bar is now at the lower right.
    ExpectPoint(UILayout::GetWorldCorners(r)[0], {320, 150}, "lower-left corner after the turn");

    // w comes first, so this is the identity; the turn is taken back to check the scale alone.
    r.localRotation = glm::quat(1, 0, 0, 0);
    r.localScale = {2.0f, 0.5f, 1.0f};
    ExpectRect(UILayout::GetWorldRect(r), UIRect{{200, 190}, {400, 210}}, "scaled");
    // A zero scale cannot be inverted, so no local point can be found, not even for the pivot
    // itself. The result is false, and `local` must not be read then.
    r.localScale = {0.0f, 1.0f, 1.0f};
    glm::vec2 local;
    EXPECT_FALSE(UILayout::ScreenPointToLocalPoint(r, {300, 200}, local)) << "folded flat";
    EXPECT_FALSE(UILayout::ContainsScreenPoint(r, {300, 200}));
}

TEST(Layout, OffsetsMoveOneCornerAndKeepTheOther) {
    testkit::TestWorld t;
    auto* canvas = uitest::PixelCanvas("Canvas");
    auto* button = uitest::UiObject("Button", &canvas->transform(), uitest::At({100, 100}, {160, 60}));
    // Uneven anchors and an off-centre pivot, so that the offsets below cannot come out right
    // merely because the pivot is in the middle.
    auto* frame = uitest::UiObject("Frame", &button->transform(),
                                   Rect{{0.2f, 0}, {0.7f, 1}, {3, 4}, {10, 10}, {0.3f, 0.8f}});
    RectTransform& r = *frame->rectTransform();
    // A highlight frame reaching 6 beyond its button on every side, whatever it was before.
    r.anchorMin = {0, 0};
    // Offsets are measured from the anchors, so the anchors go first. On the corners of the
    // button, 100..260 by 100..160, offsets of -6 and 6 mean 94 and 266 in x.
    r.anchorMax = {1, 1};
    UILayout::SetOffsetMin(r, {-6, -6});
    UILayout::SetOffsetMax(r, {6, 6});
    ExpectRect(UILayout::GetWorldRect(r), UIRect{{94, 94}, {266, 166}}, "highlight around the button");
    ExpectPoint(UILayout::GetOffsetMin(r), {-6, -6}, "offsetMin");
    ExpectPoint(UILayout::GetOffsetMax(r), {6, 6}, "offsetMax");
    // Moving one corner alone means changing size and position together; the lower-left corner
    // must stay at (94, 94).
    UILayout::SetOffsetMax(r, {0, 0});
    ExpectRect(UILayout::GetWorldRect(r), UIRect{{94, 94}, {260, 160}}, "upper-right corner moved alone");

    // SetSize takes the final size even under stretched anchors: the button is 160x60, so the size
    // relative to it has to become -110 by -40.
    UILayout::SetSize(r, {50, 20});
    EXPECT_NEAR(UILayout::GetRect(r).width(), 50.0f, 1e-4f);
    EXPECT_NEAR(UILayout::GetRect(r).height(), 20.0f, 1e-4f);
}

TEST(Layout, ScreenPositionAndReparentingKeepTheRectangleOnScreen) {
    testkit::TestWorld t;
    Screen::SetResolution(1024, 768);
    auto* canvas = uitest::Widget<Canvas>("Canvas", nullptr, Rect{});
    canvas->referenceResolution = {1280, 720}; // 0.8 pixels per unit
    auto* left = uitest::UiObject("Left", &canvas->transform(), Rect{{0, 0}, {0.5f, 1}, {0, 0}, {-20, -20}});
    auto* overlay =
        uitest::UiObject("Overlay", &canvas->transform(), Rect{{0.5f, 0.5f}, {1, 1}, {7, -3}, {0, 0}});
    auto* control = uitest::UiObject("Control", &left->transform(),
                                     Rect{{0, 0}, {0, 0}, {50, 60}, {80, 40}, {0.25f, 0.5f}});
    RectTransform& r = *control->rectTransform();

    // Dividing by 0.8 gives (375, 250) units. Left starts at (10, 10), where Control is anchored,
    // so the new anchored position is (365, 240).
    ASSERT_TRUE(UILayout::SetScreenPosition(r, {300, 200}));
    ExpectPoint(UILayout::GetScreenPosition(r), {300, 200}, "pivot placed on a screen point");

    // The reference for both moves below: four corners fix place, size and turn together.
    const auto before = UILayout::GetWorldCorners(r);
    UILayout::SetParent(r, &overlay->transform());
    EXPECT_EQ(r.parent(), &overlay->transform());
    const auto moved = UILayout::GetWorldCorners(r);
    for (std::size_t i = 0; i < 4; ++i) {
        ExpectPoint(moved[i], before[i], "corner " + std::to_string(i) + " after re-parenting");
    }
    EXPECT_EQ(r.anchorMin, glm::vec2(0, 0)) << "anchors are kept";
    EXPECT_EQ(r.localScale, glm::vec3(1.0f)) << "no change of scale when the parents do not scale";

    // Under a scaled and turned parent the object turns and scales back to look the same.
    UILayout::SetParent(r, &left->transform());
    overlay->rectTransform()->localScale = {2.0f, 2.0f, 1.0f};
    overlay->rectTransform()->localRotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 0, 1));
    UILayout::SetParent(r, &overlay->transform());
    const auto turned = UILayout::GetWorldCorners(r);
    for (std::size_t i = 0; i < 4; ++i) {
        ExpectPoint(turned[i], before[i], "corner " + std::to_string(i) + " under a scaled, turned parent");
    }
    EXPECT_NEAR(r.localScale.x, 0.5f, 1e-4f);

    // Without keeping the rectangle, the layout values stay and the object moves with its parent.
    const glm::vec2 position = r.anchoredPosition;
    UILayout::SetParent(r, &left->transform(), false);
    EXPECT_EQ(r.anchoredPosition, position);
}
