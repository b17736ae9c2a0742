// Graphics as the renderer will read them: fill amounts and shapes, and the draw list's order,
// alpha and tints.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ImageGeometry.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UIInput.h"
#include "tests/engine/ui/UITestSupport.h"

using namespace engine;
using uitest::Rect;

namespace {

// Needs at least one point, because it starts from the first. Starting from zero instead would
// stretch the box to the origin for shapes that lie away from it, such as a bar filled from the
// right.
UIRect Bounds(const std::vector<glm::vec2>& points) {
    UIRect box{points.front(), points.front()};
    for (const glm::vec2& p : points) {
        box.min = glm::min(box.min, p);
        box.max = glm::max(box.max, p);
    }
    return box;
}

// Names the items in the order the list holds them, so one comparison shows the order as well as
// missing or additional items.
std::vector<std::string> DrawOrder(const UIDrawList& list) {
    std::vector<std::string> names;
    for (const UIDrawItem& item : list.Items()) {
        names.push_back(item.graphic->gameObject().name);
    }
    return names;
}

} // namespace

TEST(Image, FillAmountIsClampedToZeroToOne) {
    testkit::TestWorld t;
    auto* image = uitest::Widget<Image>("Bar", nullptr, Rect{});
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> cases[] = {
        {-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f},
        {1.5f, 1.0f},  {inf, 1.0f},  {-inf, 0.0f},   {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& [input, expected] : cases) {
        // Resets to a value that no case expects, so a call that ignored its input would be
        // noticed. This matters for NaN, which has to become 0: comparisons with it are false, so
        // a plain clamp would let it through.
        image->SetFillAmount(0.5f);
        image->SetFillAmount(input);
        EXPECT_EQ(image->fillAmount(), expected) << "fill " << input;
    }
}

TEST(ImageGeometry, FilledShapesCoverTheFilledPart) {
    testkit::TestWorld t;
    auto* image = uitest::Widget<Image>("Bar", nullptr, Rect{});
    image->type = ImageType::Filled;
    struct Case {
        FillMethod method;
        int origin;
        UIRect bounds;
    };
    // Bounds are in fractions of the image, with y pointing up. A fill of 0.3 from the left covers
    // x = 0 to 0.3, and from the right it covers 1 - 0.3 = 0.7 to 1.
    const Case cases[] = {
        {FillMethod::Horizontal, static_cast<int>(OriginHorizontal::Left), {{0, 0}, {0.3f, 1}}},
        {FillMethod::Horizontal, static_cast<int>(OriginHorizontal::Right), {{0.7f, 0}, {1, 1}}},
        {FillMethod::Vertical, static_cast<int>(OriginVertical::Bottom), {{0, 0}, {1, 0.3f}}},
        {FillMethod::Vertical, static_cast<int>(OriginVertical::Top), {{0, 0.7f}, {1, 1}}},
    };
    image->SetFillAmount(0.3f);
    for (const Case& c : cases) {
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        const auto shape = ImageGeometry::FillShape(*image);
        const UIRect box = Bounds(shape);
        EXPECT_NEAR(box.min.x, c.bounds.min.x, 1e-6f) << EnumToString(c.method) << " " << c.origin;
        EXPECT_NEAR(box.max.x, c.bounds.max.x, 1e-6f) << EnumToString(c.method) << " " << c.origin;
        EXPECT_NEAR(box.min.y, c.bounds.min.y, 1e-6f) << EnumToString(c.method) << " " << c.origin;
        EXPECT_NEAR(box.max.y, c.bounds.max.y, 1e-6f) << EnumToString(c.method) << " " << c.origin;
        // A triangle could have the same bounds as the wanted rectangle, but not the same area, so
        // together the two checks settle the shape.
        EXPECT_NEAR(ImageGeometry::Area(shape), 0.3f, 1e-5f);
    }
    // An empty fill gives no points at all, so its shape must not be passed to Bounds.
    image->SetFillAmount(0.0f);
    EXPECT_TRUE(ImageGeometry::FillShape(*image).empty()) << "an empty bar draws nothing";
    // The amount is still 0 from the lines above, so a full area of 1 shows that the type decides
    // whether it counts.
    image->type = ImageType::Simple;
    EXPECT_NEAR(ImageGeometry::Area(ImageGeometry::FillShape(*image)), 1.0f, 1e-6f)
        << "simple ignores the fill";
}

TEST(ImageGeometry, RadialFillSweepsFromItsOriginInItsDirection) {
    testkit::TestWorld t;
    auto* ring = uitest::Widget<Image>("Ring", nullptr, Rect{});
    ring->type = ImageType::Filled;
    ring->fillMethod = FillMethod::Radial360;
    ring->fillOrigin = static_cast<int>(Origin360::Bottom);
    // At every eighth of a turn the swept area of a square is exactly that fraction.
    for (int eighths = 1; eighths <= 8; ++eighths) {
        // Rays from the centre at 45 degree steps cut the unit square into eight triangles of 0.5
        // * 0.5 / 2 = 0.125 each, which makes the expected area exact. Between those angles the
        // swept area does not grow evenly with the amount.
        ring->SetFillAmount(static_cast<float>(eighths) / 8.0f);
        // The area is the same in both directions, so this cannot tell them apart. The quarter
        // fills further down check the direction by their bounds.
        for (bool clockwise : {true, false}) {
            ring->fillClockwise = clockwise;
            EXPECT_NEAR(ImageGeometry::Area(ImageGeometry::FillShape(*ring)), eighths / 8.0f, 1e-5f)
                << eighths << "/8 clockwise " << clockwise;
        }
    }
    // A quarter from the bottom: clockwise (on a y-up screen) goes left, the other way goes right.
    ring->SetFillAmount(0.25f);
    ring->fillClockwise = true;
    const UIRect left = Bounds(ImageGeometry::FillShape(*ring));
    // A quarter clockwise from the bottom is the lower left quadrant, so x and y both end at 0.5.
    EXPECT_NEAR(left.max.x, 0.5f, 1e-6f);
    EXPECT_NEAR(left.max.y, 0.5f, 1e-6f);
    ring->fillClockwise = false;
    const UIRect right = Bounds(ImageGeometry::FillShape(*ring));
    EXPECT_NEAR(right.min.x, 0.5f, 1e-6f);
    EXPECT_NEAR(right.max.y, 0.5f, 1e-6f);
    // From the top, a quarter clockwise covers the upper right.
    ring->fillOrigin = static_cast<int>(Origin360::Top);
    ring->fillClockwise = true;
    const UIRect upperRight = Bounds(ImageGeometry::FillShape(*ring));
    EXPECT_NEAR(upperRight.min.x, 0.5f, 1e-6f);
    EXPECT_NEAR(upperRight.min.y, 0.5f, 1e-6f);
}

// The sprite is twice as wide as it is high. It is scaled to the largest size that fits, and the
// pivot decides how the space left over is shared between the two sides.
TEST(ImageGeometry, PreserveAspectFitsTheSpriteAlongThePivot) {
    testkit::TestWorld t;
    Texture2D texture(200, 100);
    Sprite* wide = Sprite::Create(&texture);
    auto* image = uitest::Widget<Image>("Logo", nullptr, Rect{});
    image->sprite = wide;
    const UIRect square{{-50, -50}, {50, 50}};
    EXPECT_EQ(ImageGeometry::DrawnRect(*image, square, {0.5f, 0.5f}), square) << "off by default";
    image->preserveAspect = true;
    // In the 100 by 100 square the width sets the limit, so the sprite is drawn 100 by 50. A pivot
    // of 0.5 leaves 25 free below and above, while 0 in the next line puts all 50 above.
    EXPECT_EQ(ImageGeometry::DrawnRect(*image, square, {0.5f, 0.5f}), (UIRect{{-50, -25}, {50, 25}}));
    EXPECT_EQ(ImageGeometry::DrawnRect(*image, square, {0.5f, 0.0f}), (UIRect{{-50, -50}, {50, 0}}));
    const UIRect flat{{0, 0}, {400, 100}};
    // Here the height sets the limit: 200 by 100 in a width of 400. With pivot x = 1 the 200 left
    // over all goes to the left side.
    EXPECT_EQ(ImageGeometry::DrawnRect(*image, flat, {1.0f, 0.5f}), (UIRect{{200, 0}, {400, 100}}));
}

TEST(UIDrawList, CanvasesBySortingOrderThenHierarchyAndInactivePartsLeftOut) {
    testkit::TestWorld t;
    // Made first but given the highest order of the enabled root canvases, so it has to come last.
    // The other two share order 0 and fall back on the hierarchy.
    auto* top = uitest::PixelCanvas("Top", 5);
    auto* first = uitest::PixelCanvas("First", 0);
    auto* second = uitest::PixelCanvas("Second", 0);
    uitest::Widget<Image>("TopImage", &top->transform(), Rect{});
    auto* panel = uitest::Widget<Image>("Panel", &first->transform(), Rect{});
    uitest::Widget<Text>("Label", &panel->transform(), Rect{});
    uitest::Widget<RawImage>("Picture", &first->transform(), Rect{});
    uitest::Widget<Image>("SecondImage", &second->transform(), Rect{});
    auto* hidden = uitest::Widget<Image>("Hidden", &first->transform(), Rect{});
    uitest::Widget<Image>("UnderHidden", &hidden->transform(), Rect{});
    auto* disabled = uitest::Widget<Image>("Disabled", &second->transform(), Rect{});
    auto* nested = uitest::Widget<Canvas>("Nested", &second->transform(), Rect{});
    nested->sortingOrder = 100; // not a root canvas: drawn in its place
    uitest::Widget<Image>("InNested", &nested->transform(), Rect{});
    auto* off = uitest::PixelCanvas("Off", 9);
    uitest::Widget<Image>("InOff", &off->transform(), Rect{});

    // Three ways to drop out: an inactive object takes its children with it, a disabled image
    // drops only itself, and a disabled canvas drops what is under it.
    hidden->gameObject().SetActive(false);
    disabled->SetEnabled(false);
    off->SetEnabled(false);
    UIDrawList list;
    list.Build();
    // A parent comes before its children, and its whole subtree before the next sibling, so
    // "Label" stands between "Panel" and "Picture".
    EXPECT_EQ(DrawOrder(list),
              (std::vector<std::string>{"Panel", "Label", "Picture", "SecondImage", "InNested", "TopImage"}));
    nested->SetEnabled(false);
    hidden->gameObject().SetActive(true);
    // Building again has to start from nothing: "InNested" disappears with its canvas, and
    // "Hidden" returns at its place in the hierarchy together with its child.
    list.Build();
    EXPECT_EQ(DrawOrder(list), (std::vector<std::string>{"Panel", "Label", "Picture", "Hidden", "UnderHidden",
                                                         "SecondImage", "TopImage"}));
}

TEST(UIDrawList, GroupAlphaMultipliesAndTintsFollowTheButtonState) {
    testkit::TestWorld t;
    auto* canvas = uitest::PixelCanvas("Canvas");
    auto* outer = canvas->gameObject().AddComponent<CanvasGroup>();
    outer->alpha = 0.5f;
    auto* panel = uitest::UiObject("Panel", &canvas->transform(), uitest::Stretch());
    auto* inner = panel->AddComponent<CanvasGroup>();
    inner->alpha = 0.5f;
    auto* faded = uitest::Widget<Image>("Faded", &panel->transform(), uitest::At({0, 0}, {100, 100}));
    faded->color = {1.0f, 0.5f, 0.0f, 0.8f};
    auto* own = uitest::UiObject("Own", &panel->transform(), uitest::At({200, 0}, {100, 100}));
    auto* ownGroup = own->AddComponent<CanvasGroup>();
    ownGroup->alpha = 0.9f;
    // Cuts the chain of groups at this object. Without it "Free" would get 0.5 * 0.5 * 0.9 = 0.225
    // instead of 0.9.
    ownGroup->ignoreParentGroups = true;
    uitest::Widget<Image>("Free", &own->transform(), Rect{});
    GameObject* button =
        uitest::ButtonObject("Button", &canvas->transform(), uitest::At({400, 0}, {100, 100}), nullptr);
    auto* label = uitest::Widget<Text>("Label", &button->transform(), uitest::Stretch());
    label->raycastTarget = false;

    UIDrawList list;
    list.Build();
    // Searches the list as it is at the time of the call, so the same helper serves after later
    // builds. An unknown name records a failure and returns a default item, which lets the
    // remaining checks run.
    auto item = [&](const std::string& name) {
        for (const UIDrawItem& i : list.Items()) {
            if (i.graphic->gameObject().name == name) {
                return i;
            }
        }
        ADD_FAILURE() << name << " not drawn";
        return UIDrawItem{};
    };
    // The two groups above the image multiply to 0.5 * 0.5 = 0.25. With the colour's own alpha of
    // 0.8, the drawn alpha in the next line is 0.2.
    EXPECT_FLOAT_EQ(item("Faded").alpha, 0.25f);
    EXPECT_FLOAT_EQ(item("Faded").Colour().a, 0.2f) << "the graphic's own alpha times the groups'";
    EXPECT_FLOAT_EQ(item("Free").alpha, 0.9f) << "ignoreParentGroups starts afresh";
    EXPECT_FALSE(item("Label").raycastable);
    EXPECT_TRUE(item("Button").raycastable);

    auto* b = button->GetComponent<Button>();
    EXPECT_EQ(item("Button").tint, b->normalColor);
    EXPECT_EQ(item("Label").tint, glm::vec4(1.0f)) << "only the target graphic is tinted";
    // The button covers x = 400 to 500 and y = 0 to 100, so this is its centre. The tint is stored
    // in the draw item, so each change of state needs a new build before it is checked.
    UIInput::PointerDown({450, 50});
    list.Build();
    EXPECT_EQ(item("Button").tint, b->pressedColor);
    UIInput::PointerUp({450, 50});
    list.Build();
    EXPECT_EQ(item("Button").tint, b->highlightedColor) << "the mouse is still over it";
    // The pointer leaves before the button is made non-interactable, so neither hovering nor
    // pressing is involved in the disabled colour.
    UIInput::PointerExit();
    b->interactable = false;
    list.Build();
    EXPECT_EQ(item("Button").tint, b->disabledColor);
    // The button is still non-interactable here, so a white tint shows that without a transition
    // the state no longer affects the colour.
    b->transition = SelectionTransition::None;
    list.Build();
    EXPECT_EQ(item("Button").tint, glm::vec4(1.0f));
}
