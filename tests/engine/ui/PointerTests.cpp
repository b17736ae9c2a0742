// Pointer dispatch: what a press reaches, clicks over several frames, several fingers, and the
// press by object path.
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILayout.h"
#include "tests/engine/ui/UITestSupport.h"

using namespace engine;
using uitest::At;
using uitest::Rect;
using Names = std::vector<std::string>;

namespace {

// Two overlapping buttons: Back covers x 100..300, Front (a later sibling) x 200..400, both y 100..200.
struct Overlap {
    // Filled by the buttons through the pointer given to ButtonObject, in the order of the clicks.
    // The struct must therefore stay at one address while its buttons can be clicked, and must not
    // be copied or moved.
    Names clicks;
    Canvas* canvas = nullptr;
    GameObject* back = nullptr;
    GameObject* front = nullptr;

    Overlap() {
        canvas = uitest::PixelCanvas("Canvas");
        back = uitest::ButtonObject("Back", &canvas->transform(), At({100, 100}, {200, 100}), &clicks);
        front = uitest::ButtonObject("Front", &canvas->transform(), At({200, 100}, {200, 100}), &clicks);
    }
};

// A selectable whose click handler throws.
class Thrower final : public Selectable {
public:
    int clicks = 0;

protected:
    // The count goes up before the throw, so it shows that the handler was reached although it
    // never returns normally.
    void OnPointerClick(const PointerEventData&) override {
        ++clicks;
        throw std::runtime_error("boom");
    }
};

constexpr glm::vec2 kOverlap{250, 150};
constexpr glm::vec2 kBackOnly{150, 150};

} // namespace

TEST(PointerDispatch, APressReachesTheTopmostInteractableWidgetOnly) {
    struct Case {
        const char* what;
        std::function<void(Overlap&)> change;
        // Names in the order of the clicks. An empty list means that the press was swallowed or
        // hit nothing, so Back must not get it either.
        Names expected;
    };
    const Case cases[] = {
        {"later sibling on top", [](Overlap&) {}, {"Front"}},
        {"front image not a raycast target",
         [](Overlap& o) { o.front->GetComponent<Image>()->raycastTarget = false; },
         {"Back"}},
        {"front image disabled",
         [](Overlap& o) { o.front->GetComponent<Image>()->SetEnabled(false); },
         {"Back"}},
        {"front inactive", [](Overlap& o) { o.front->SetActive(false); }, {"Back"}},
        {"front not interactable: blocks, fires nothing",
         [](Overlap& o) { o.front->GetComponent<Button>()->interactable = false; },
         {}},
        {"front button disabled: its image still blocks",
         [](Overlap& o) { o.front->GetComponent<Button>()->SetEnabled(false); },
         {}},
        {"group not interactable: blocks, fires nothing",
         [](Overlap& o) { o.front->AddComponent<CanvasGroup>()->interactable = false; },
         {}},
        {"group not blocking raycasts: the press reaches below",
         [](Overlap& o) { o.front->AddComponent<CanvasGroup>()->blocksRaycasts = false; },
         {"Back"}},
        {"front moved first among siblings",
         [](Overlap& o) { o.front->transform().SetAsFirstSibling(); },
         {"Back"}},
        {"a plain image on top catches the press",
         [](Overlap& o) {
             // Added last, so it lies over both buttons. It has no Selectable, yet the press ends
             // there instead of falling through.
             uitest::Widget<Image>("Cover", &o.canvas->transform(), At({0, 0}, {500, 500}));
         },
         {}},
        {"a cover whose parent group lets the pointer through",
         [](Overlap& o) {
             // The group sits on the parent while the cover's own raycastTarget is left alone: the
             // setting has to reach down to children.
             auto* holder = uitest::UiObject("Holder", &o.canvas->transform(), uitest::Stretch());
             holder->AddComponent<CanvasGroup>()->blocksRaycasts = false;
             uitest::Widget<Image>("Cover", &holder->transform(), At({0, 0}, {500, 500}));
         },
         {"Front"}},
        {"a label inside the front button takes the press to it",
         [](Overlap& o) { uitest::Widget<Text>("Label", &o.front->transform(), uitest::Stretch()); },
         {"Front"}},
        {"a button inside the front button is nearer",
         [](Overlap& o) {
             // One press clicks one widget: the search upwards from the hit ends at Inner and does
             // not go on to Front.
             uitest::ButtonObject("Inner", &o.front->transform(), uitest::Stretch(), &o.clicks);
         },
         {"Inner"}},
        {"front in a later canvas with a lower sorting order",
         [](Overlap& o) {
             // Low is created later but sorts below, so the sorting order counts before the order
             // of creation. SetParent keeps Front's rectangle on the screen, so kOverlap still
             // lies inside both buttons.
             Canvas* low = uitest::PixelCanvas("Low", -1);
             UILayout::SetParent(*o.front->rectTransform(), &low->transform());
         },
         {"Back"}},
        {"back in a later canvas with a higher sorting order",
         [](Overlap& o) {
             Canvas* high = uitest::PixelCanvas("High", 1);
             UILayout::SetParent(*o.back->rectTransform(), &high->transform());
         },
         {"Back"}},
        {"canvas disabled", [](Overlap& o) { o.canvas->SetEnabled(false); }, {}},
    };
    for (const Case& c : cases) {
        testkit::TestWorld t;
        Overlap o;
        c.change(o);
        // The change gets one frame before the press. Click itself dispatches at once, as the
        // names are checked without another Step.
        t.Step();
        UIInput::Click(kOverlap);
        EXPECT_EQ(o.clicks, c.expected) << c.what;
    }
}

TEST(PointerDispatch, AClickNeedsTheUpOverTheWidgetThatGotTheDown) {
    testkit::TestWorld t;
    Overlap o;
    auto* back = o.back->GetComponent<Button>();
    auto* front = o.front->GetComponent<Button>();
    const glm::vec2 frontOnly{350, 150};
    const glm::vec2 nowhere{600, 600};

    // Each frame: where the pointer goes, what it does there, and the state both buttons show.
    enum Act { Down, Move, Up };
    struct Frame {
        Act act;
        glm::vec2 at;
        // The states expected after the frame's Step. Pressed needs a held pointer that is also
        // over the button, which is why a held Back shows Normal while the pointer is over Front.
        SelectionState back;
        SelectionState front;
    };
    const auto N = SelectionState::Normal;
    const auto H = SelectionState::Highlighted;
    const auto P = SelectionState::Pressed;
    // Frames 0 to 3 press Back and let go over Front: no click. Frames 4 to 7 press Back, leave,
    // return and release there: the press survives the detour, and frame 7 adds the click. After
    // that up Back is Highlighted, not Normal, as the pointer still hovers over it.
    const Frame script[] = {
        {Move, kBackOnly, H, N}, {Down, kBackOnly, P, N}, {Move, frontOnly, N, H}, // slid off: not pressed
        {Up, frontOnly, N, H},                                                     // no click anywhere
        {Down, kBackOnly, P, N}, {Move, nowhere, N, N},   {Move, kBackOnly, P, N}, // off and back on
        {Up, kBackOnly, H, N},                                                     // a click on Back
    };
    std::vector<Names> clicksPerFrame;
    for (const Frame& f : script) {
        switch (f.act) {
        case Down:
            UIInput::PointerDown(f.at);
            break;
        case Move:
            UIInput::PointerMove(f.at);
            break;
        case Up:
            UIInput::PointerUp(f.at);
            break;
        }
        t.Step();
        EXPECT_EQ(back->currentSelectionState(), f.back) << "frame " << clicksPerFrame.size();
        EXPECT_EQ(front->currentSelectionState(), f.front) << "frame " << clicksPerFrame.size();
        // A running total, not the clicks of this frame alone. The number of entries before the
        // push is the frame number in the messages above.
        clicksPerFrame.push_back(o.clicks);
    }
    EXPECT_EQ(clicksPerFrame[3], Names{}) << "released over another button";
    EXPECT_EQ(o.clicks, Names{"Back"});
    // The last release in the script has used up the press, so this up has no down to pair with.
    UIInput::PointerUp(kBackOnly);
    EXPECT_EQ(o.clicks, Names{"Back"}) << "an up without a down clicks nothing";
}

TEST(PointerDispatch, FingersPressIndependently) {
    testkit::TestWorld t;
    Overlap o;
    auto* back = o.back->GetComponent<Button>();
    UIInput::PointerDown(kBackOnly, 0); // held, like a pedal
    t.Step();
    // Finger 1 does a full down and up while finger 0 is held; neither press may replace or end
    // the other.
    UIInput::Click({350, 150}, 1);
    t.Step();
    EXPECT_EQ(o.clicks, Names{"Front"});
    EXPECT_TRUE(back->IsPressed()) << "the first finger still holds Back";
    EXPECT_EQ(World::Require().Service<EventSystem>().PressedBy(0), back);
    // Back is clicked only now, after Front, though it was pressed first: the list follows the
    // ups.
    UIInput::PointerUp(kBackOnly, 0);
    EXPECT_EQ(o.clicks, (Names{"Front", "Back"}));
    EXPECT_FALSE(back->IsPressed());
}

TEST(PointerDispatch, HandlersThatHideOrDestroyOrThrowDoNotBreakTheDispatch) {
    testkit::TestWorld t;
    Overlap o;
    auto* front = o.front->GetComponent<Button>();
    // Runs inside the dispatch of the first click, so Front is hidden while its own press is still
    // being finished.
    front->onClick.AddListener([&] { o.front->SetActive(false); });
    UIInput::Click(kOverlap);
    t.Step();
    UIInput::Click(kOverlap);
    EXPECT_EQ(o.clicks, (Names{"Front", "Back"})) << "the hidden front lets the next press through";

    auto* back = o.back->GetComponent<Button>();
    // Back destroys its own object from its click handler. The move and the click after the Step
    // go over the same spot, where a pointer to the old button kept as hovered or pressed target
    // would show up.
    back->onClick.AddListener([&] { Object::Destroy(o.back); });
    UIInput::PointerDown(kBackOnly);
    UIInput::PointerUp(kBackOnly);
    t.Step();
    UIInput::PointerMove({160, 160});
    UIInput::Click(kBackOnly);
    EXPECT_EQ(o.clicks, (Names{"Front", "Back", "Back"})) << "a destroyed button gets nothing more";

    // Placed clear of the other buttons. The Image gives the pointer something to hit, and Thrower
    // receives the click.
    GameObject* risky = uitest::UiObject("Risky", &o.canvas->transform(), At({600, 100}, {100, 100}));
    risky->AddComponent<Image>();
    auto* thrower = risky->AddComponent<Thrower>();
    EXPECT_NO_THROW(UIInput::Click({650, 150}));
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "'Canvas/Risky' threw: boom"), 1);
    EXPECT_NO_THROW(UIInput::Click({650, 150}));
    EXPECT_EQ(thrower->clicks, 2) << "the dispatch goes on after a handler threw";
}

TEST(PressButton, PressesThroughTheDispatchOrSaysWhyNot) {
    struct Case {
        const char* path;
        std::function<void(GameObject& play, GameObject& popup)> change;
        bool pressed;
        // Part of the expected warning; null means that the press works and that no warning at all
        // is logged.
        const char* logged;
        Names clicks;
    };
    // Lives outside the loop because the buttons of each new world write to it, so each case has
    // to clear it first.
    Names clicks;
    auto none = [](GameObject&, GameObject&) {};
    // A path may leave out the root, and the path of a label stands for the button around it. Play
    // covers 100..300 by 100..180, so its centre is the (200.0, 140.0) in the messages. Secret is
    // active itself but its parent is not. Away starts at x 2000 on a screen 1280 wide.
    const Case cases[] = {
        {"Canvas/Menu/Play", none, true, nullptr, {"Play"}},
        {"Menu/Play", none, true, nullptr, {"Play"}},
        {"Canvas/Menu/Play/Caption", none, true, nullptr, {"Play"}},
        {"Canvas/Menu/Nope", none, false, "no object at that path", {}},
        {"Canvas/Hidden/Secret", none, false, "the object is inactive", {}},
        {"Canvas/Menu/Play",
         [](GameObject& play, GameObject&) { play.SetActive(false); },
         false,
         "the object is inactive",
         {}},
        {"Canvas/Menu/Play",
         [](GameObject&, GameObject& popup) { popup.SetActive(true); },
         false,
         "covered at (200.0, 140.0) by 'Canvas/Popup/Shade' (of 'Canvas/Popup')",
         {}},
        {"Canvas/Menu/Play",
         [](GameObject& play, GameObject&) {
             // Both have to go: as long as the caption can be hit, a press on it would still reach
             // Play.
             play.GetComponent<Image>()->raycastTarget = false;
             play.GetComponentInChildren<Text>()->raycastTarget = false;
         },
         false,
         "nothing the pointer can hit at (200.0, 140.0)",
         {}},
        {"Canvas/Menu/Shop", none, false, "'Canvas/Menu/Shop' is not interactable", {}},
        {"Canvas/Menu/Locked/Quit", none, false, "'Canvas/Menu/Locked/Quit' is not interactable", {}},
        {"Canvas/Menu/Title", none, false, "no enabled Button or other selectable", {}},
        {"Canvas/Menu/Away", none, false, "is off the screen", {}},
    };
    for (const Case& c : cases) {
        testkit::TestWorld t;
        clicks.clear();
        Canvas* canvas = uitest::PixelCanvas("Canvas");
        GameObject* menu = uitest::UiObject("Menu", &canvas->transform(), uitest::Stretch());
        GameObject* play =
            uitest::ButtonObject("Play", &menu->transform(), At({100, 100}, {200, 80}), &clicks);
        uitest::Widget<Text>("Caption", &play->transform(), uitest::Stretch())->text = "Play";
        uitest::ButtonObject("Shop", &menu->transform(), At({400, 100}, {200, 80}), &clicks)
            ->GetComponent<Button>()
            ->interactable = false;
        // Quit keeps its own interactable flag; the group on its parent locks it, whereas Shop is
        // locked by its own flag.
        GameObject* locked = uitest::UiObject("Locked", &menu->transform(), uitest::Stretch());
        locked->AddComponent<CanvasGroup>()->interactable = false;
        uitest::ButtonObject("Quit", &locked->transform(), At({700, 100}, {200, 80}), &clicks);
        uitest::Widget<Text>("Title", &menu->transform(), At({100, 500}, {400, 100}));
        uitest::ButtonObject("Away", &menu->transform(), At({2000, 100}, {200, 80}), &clicks);
        GameObject* hidden = uitest::UiObject("Hidden", &canvas->transform(), uitest::Stretch());
        uitest::ButtonObject("Secret", &hidden->transform(), At({100, 300}, {200, 80}), &clicks);
        hidden->SetActive(false);
        // Last child of the canvas, so it lies above Menu once shown. Its own 10x10 is far from
        // Play's centre; the 600x400 Shade under it does the covering, which is why the message
        // names both.
        GameObject* popup =
            uitest::ButtonObject("Popup", &canvas->transform(), At({0, 0}, {10, 10}), &clicks);
        uitest::Widget<Image>("Shade", &popup->transform(), At({0, 0}, {600, 400}));
        popup->SetActive(false);
        c.change(*play, *popup);
        t.Step();

        EXPECT_EQ(UIInput::PressButton(c.path), c.pressed) << c.path;
        EXPECT_EQ(clicks, c.clicks) << c.path;
        if (c.logged != nullptr) {
            EXPECT_EQ(t.logs().Count(LogLevel::Warning, std::string("PressButton(\"") + c.path + "\")"), 1)
                << c.path;
            EXPECT_TRUE(t.logs().Contains(c.logged)) << c.path << " should log: " << c.logged;
        } else {
            EXPECT_EQ(t.logs().Count(LogLevel::Warning), 0) << c.path;
        }
    }
}

TEST(PressButton, LeavesNoPressOrHighlightBehind) {
    testkit::TestWorld t;
    Names clicks;
    Canvas* canvas = uitest::PixelCanvas("Canvas");
    auto* play = uitest::ButtonObject("Play", &canvas->transform(), At({100, 100}, {200, 80}), &clicks)
                     ->GetComponent<Button>();
    ASSERT_TRUE(UIInput::PressButton("Canvas/Play"));
    t.Step();
    // An ordinary click leaves the button Highlighted under the pointer. PressButton must not
    // leave its pointer there, so the state is back to Normal.
    EXPECT_EQ(play->currentSelectionState(), SelectionState::Normal);
    ASSERT_TRUE(UIInput::PressButton("Canvas/Play"));
    EXPECT_EQ(clicks, (Names{"Play", "Play"}));
}
