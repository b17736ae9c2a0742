// Widgets configured by a scene file: fields, persistent listeners and the press by path.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILayout.h"
#include "tests/engine/ui/UITestSupport.h"

using namespace engine;
using Names = std::vector<std::string>;

namespace {

// The tests in this file load the scene "Menu" by name, which is looked up under this content
// root, so a world made without these options would not use the tests' own scene.
testkit::TestWorld::Options UiContent() {
    testkit::TestWorld::Options options;
    options.contentRoot = testkit::SourcePath("tests/engine/ui/content");
    return options;
}

// A missing object records a failure that names the path and yields null. EXPECT does not end the
// test, so a path passed here must exist in the scene before its result is dereferenced.
template <class T> T* Get(const char* path) {
    GameObject* object = GameObject::Find(path);
    EXPECT_NE(object, nullptr) << path;
    return object == nullptr ? nullptr : object->GetComponent<T>();
}

} // namespace

TEST(UIScene, FieldsComeFromTheFileWithTheirInvariants) {
    testkit::TestWorld t(UiContent());
    // On failure the last log entry is printed as the cause; the empty check keeps back() from
    // being called on an empty list.
    ASSERT_TRUE(SceneManager::LoadSceneNow("Menu"))
        << (t.logs().Entries().empty() ? "" : t.logs().Entries().back().message);
    auto* canvas = Get<Canvas>("Canvas");
    EXPECT_EQ(canvas->sortingOrder, 2);
    EXPECT_EQ(canvas->matchWidthOrHeight, 0.5f);
    auto* label = Get<Text>("Canvas/Panel/Play/Label");
    EXPECT_EQ(label->text, "Play");
    EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(label->fontStyle, FontStyle::Bold);
    EXPECT_EQ(label->horizontalOverflow, HorizontalWrapMode::Overflow);
    EXPECT_EQ(Get<Image>("Canvas/Panel/LoadingBar")->fillAmount(), 1.0f) << "2.5 in the file reads clamped";
    auto* slider = Get<Slider>("Canvas/Panel/Volume");
    // The value is clamped to the nearer end of the range, so 5 becomes 0.
    EXPECT_EQ(slider->value(), 0.0f) << "5 lies above the range -80..0";
    // The fill shows the position within the range, not the value: (0 - -80) / 80 = 1, a full bar
    // at value 0.
    EXPECT_EQ(Get<Image>("Canvas/Panel/Volume/Fill Area/Fill")->fillAmount(), 1.0f)
        << "a Filled fill image shows the slider's value";
    EXPECT_FALSE(Get<RawImage>("Canvas/Panel/Picture")->enabled());
    EXPECT_EQ(Get<RawImage>("Canvas/Panel/Picture")->uvRect, glm::vec4(0, 0, 0.5f, 1));
    // Clamping the slider from 5 to 0 during the load must not reach its Volume listener either.
    EXPECT_TRUE(uitest::Heard().empty()) << "loading notifies nobody";

    // The portrait screen of a phone: the canvas keeps the layout's middle and scales by both sides.
    Screen::SetResolution(1080, 1920);
    // Read after the resolution change, because the factor depends on the screen. A match of 0.5
    // gives the geometric mean of the two side ratios: 0.84375 * 2.6667 = 2.25, whose root is 1.5.
    const float scale = canvas->ScaleFactor();
    EXPECT_NEAR(scale, std::sqrt((1080.0f / 1280.0f) * (1920.0f / 720.0f)), 1e-4f);
    const UIRect play = UILayout::GetWorldRect(*GameObject::Find("Canvas/Panel/Play")->rectTransform());
    // Half of the 1080 pixel width is 540. With the scale of 1.5 the centre lies at 960 + 150 =
    // 1110 and the button is 360 pixels wide.
    EXPECT_NEAR(play.center().x, 540.0f, 1e-3f);
    EXPECT_NEAR(play.center().y, 960.0f + 100.0f * scale, 1e-3f);
    EXPECT_NEAR(play.width(), 240.0f * scale, 1e-3f);
}

TEST(UIScene, PersistentAndRuntimeListenersBothRunAndOnlyRuntimeOnesAreRemoved) {
    testkit::TestWorld t(UiContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Menu"));
    auto* button = Get<Button>("Canvas/Panel/Play");
    ASSERT_EQ(button->onClick.GetPersistentEventCount(), 1);
    auto* probe = GameObject::Find("Menu")->GetComponent<uitest::Probe>();
    Names runtime;
    button->onClick.AddListener([&] { runtime.push_back("lambda"); });
    // The added listener writes the same "menu:Hit" entry as the one from the file, so the checks
    // below tell them apart by the number of entries, not by their text.
    button->onClick.AddListener(probe, &uitest::Probe::Hit);

    ASSERT_TRUE(UIInput::PressButton("Canvas/Panel/Play"));
    t.Step();
    EXPECT_EQ(uitest::Heard(), (Names{"menu:Hit", "menu:Hit"})) << "the file's listener, then the added one";
    EXPECT_EQ(runtime, Names{"lambda"});

    // This drops the lambda and the added Hit together. The next press therefore adds one entry,
    // from two to three, while the lambda's list stays at one.
    button->onClick.RemoveAllListeners();
    EXPECT_EQ(button->onClick.GetPersistentEventCount(), 1);
    // The path names the label below the button; the press still has to arrive at the button above
    // it.
    ASSERT_TRUE(UIInput::PressButton("Canvas/Panel/Play/Label"));
    t.Step();
    EXPECT_EQ(uitest::Heard(), (Names{"menu:Hit", "menu:Hit", "menu:Hit"}))
        << "only the file's listener is left";
    EXPECT_EQ(runtime, Names{"lambda"});

    // Hiding the panel through its group's raycast flag lets presses go nowhere.
    GameObject::Find("Canvas/Panel")->GetComponent<CanvasGroup>()->blocksRaycasts = false;
    // The flag is set on an ancestor of the button, and that is enough for the press to report
    // false and leave the record at three entries.
    EXPECT_FALSE(UIInput::PressButton("Canvas/Panel/Play"));
    EXPECT_EQ(uitest::Heard().size(), 3u);
}

TEST(UIScene, DraggingTheFileSliderCallsItsDynamicListener) {
    testkit::TestWorld t(UiContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Menu"));
    auto* volume = GameObject::Find("Canvas/Panel/Volume")->rectTransform();
    // Pointer positions and this rectangle share the same pixel coordinates, so a fraction of its
    // width translates directly into a fraction of the slider's range.
    const UIRect rect = UILayout::GetWorldRect(*volume);
    const float y = rect.center().y;
    // Pressing already moves the value: a quarter of the way is -80 + 0.25 * 80 = -60. The move to
    // the middle gives -40, and lifting at that same point must not add a third entry.
    UIInput::PointerDown({rect.min.x + rect.width() * 0.25f, y});
    t.Step();
    UIInput::PointerMove({rect.min.x + rect.width() * 0.5f, y});
    t.Step();
    UIInput::PointerUp({rect.min.x + rect.width() * 0.5f, y});
    t.Step();
    EXPECT_EQ(uitest::Heard(), (Names{"menu:Volume:-60", "menu:Volume:-40"}));
    // The fill follows the drag as well: (-40 + 80) / 80 = 0.5.
    EXPECT_EQ(Get<Image>("Canvas/Panel/Volume/Fill Area/Fill")->fillAmount(), 0.5f);
}
