/*
 * Checks the controller that decides whether an ad may be shown. It takes its timer from
 * QuSettings when it is created, keeps ads closed until that many real seconds have passed, and
 * hands cross-promotion calls to a house-ad manager on its own object. The first controller
 * becomes the instance behind the static calls and outlives scene loads. The fixture supplies two
 * empty scenes and a world whose clock the tests advance by hand, and a recording manager stands
 * in for the house ads.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/Quenta.h"
#include "game/foundation/IAdController.h"
#include "game/foundation/IHouseAdController.h"
#include "game/foundation/SharedUtils.h"
#include "tests/game/support/GameTestSupport.h"

using engine::GameObject;
using engine::LogLevel;

namespace {

// Fixture for the controller tests. It starts in the "Menu" scene without a controller, so a test
// chooses the timer values before it creates one.
class Controller : public ::testing::Test {
protected:
    // The scenes are added before the world is built from the content's options, and the world
    // must exist before a scene can be loaded. Logging is switched on because some tests compare
    // the lines the controller writes.
    Controller() {
        content.EmptyScene("Menu");
        content.EmptyScene("Level");
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("Menu"));
        SharedUtils::EnableLogs = true;
    }

    // Writes the timer settings first and adds the component second, since the controller takes
    // them up as it starts. The game object owns the returned component; callers must not delete
    // it.
    Quenta* Create(bool timer, float seconds) {
        QuSettings::Instance().EnableTimer = timer;
        QuSettings::Instance().TimerValue = seconds;
        return GameObject::Create("Quenta")->AddComponent<Quenta>();
    }

    // Declared before the world on purpose. Members are destroyed in reverse order, so the world
    // goes away while the content it was built from still exists.
    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
};

} // namespace

TEST_F(Controller, TheAdTimerWindowRunsInRealTime) {
    engine::Time::SetTimeScale(0.0f); // a paused game does not stretch the window
    Quenta* quenta = Create(true, 20.0f);
    EXPECT_EQ(Quenta::Instance(), quenta);
    EXPECT_FALSE(Quenta::CanShowAd());
    // The window is 20 seconds: at 19.5 it is still closed, and 0.6 more makes 20.1, just past the
    // end.
    t->RunFor(19.5);
    EXPECT_FALSE(Quenta::CanShowAd());
    t->RunFor(0.6);
    EXPECT_TRUE(Quenta::CanShowAd());
}

// With the timer off, ads are allowed from the start, and even an explicit reset must not close
// the window.
TEST_F(Controller, ADisabledTimerNeverCloses) {
    Quenta* quenta = Create(false, 20.0f);
    EXPECT_TRUE(Quenta::CanShowAd());
    quenta->ResetAdTimer();
    EXPECT_TRUE(Quenta::CanShowAd());
}

// Each reset starts a waiting task, and an older one can still be pending. In seconds from the
// start: resets come at 10.1 and 16.1, the first task runs out at 20.1 and the second at 26.1. The
// checks at 20.2 and 26.2 tell the two apart.
TEST_F(Controller, AResetWindowLastsItsFullLengthWhateverAnEarlierTaskDoes) {
    Quenta* quenta = Create(true, 10.0f);
    t->RunFor(10.1);
    ASSERT_TRUE(Quenta::CanShowAd());
    quenta->ResetAdTimer();
    EXPECT_FALSE(Quenta::CanShowAd());
    t->RunFor(6.0);
    quenta->ResetAdTimer(); // the first window's task is still waiting
    t->RunFor(4.1);
    EXPECT_FALSE(Quenta::CanShowAd()) << "the earlier task must not end the later window";
    t->RunFor(6.0);
    EXPECT_TRUE(Quenta::CanShowAd());
}

TEST_F(Controller, ASecondControllerDestroysItselfAndTheFirstLivesAcrossSceneLoads) {
    Quenta* first = Create(true, 5.0f);
    // The new object has its own name so that the lookup below can tell it from the first. Adding
    // the component is what triggers the duplicate check.
    GameObject* second = GameObject::Create("Quenta (2)");
    second->AddComponent<Quenta>();
    EXPECT_EQ(Quenta::Instance(), first);
    EXPECT_EQ(GameObject::Find("Quenta (2)"), nullptr) << "gone for lookups at once";

    // The load is requested here and carried out in the following step. The scene name is asserted
    // first, since without a real change of scene the survival check would prove nothing.
    engine::SceneManager::LoadScene("Level");
    t->Step();
    ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), "Level");
    EXPECT_EQ(Quenta::Instance(), first);
    t->RunFor(5.1);
    EXPECT_TRUE(Quenta::CanShowAd()) << "its timer kept running across the load";
}

// The static query must cope with having no instance and answer no, so callers need no null check
// of their own.
TEST_F(Controller, WithoutAControllerNoAdMayShow) {
    EXPECT_EQ(Quenta::Instance(), nullptr);
    EXPECT_FALSE(Quenta::CanShowAd());
}

TEST_F(Controller, InterstitialsAreRefusedInsideTheWindow) {
    Quenta* quenta = Create(true, 20.0f);
    t->RunFor(10.0);
    EXPECT_FALSE(quenta->ShowInterstitial());
    EXPECT_FALSE(quenta->ShowCrosspromoInterstitialVideo());
    EXPECT_FALSE(quenta->ShowCrosspromoInterstitial());
    // The whole list is compared, so the order of the three refusals counts and an extra line
    // would fail too. Refusals are ordinary log lines, not errors.
    EXPECT_EQ(gametest::QuLines(t->logs()),
              (std::vector<std::string>{"Cannot show interstitial before 30 seconds !",
                                        "Cannot show crosspromo interstitial before 30 seconds !",
                                        "Cannot show crosspromo interstitial before 30 seconds !"}));
    EXPECT_EQ(t->logs().Count(LogLevel::Error), 0);

    // 10.0 plus 10.1 seconds is past the 20 second window, so from here a refusal no longer comes
    // from the timer.
    t->RunFor(10.1);
    // No SDK was initialised (no key yet): the show asks it for nothing.
    EXPECT_FALSE(quenta->ShowInterstitial());
    EXPECT_FALSE(quenta->IsInitialized);
    EXPECT_EQ(t->logs().Count(LogLevel::Error), 0);
}

namespace {

// A cross-promotion manager that records what the controller asks of it.
class RecordingHouseAds final : public engine::Behaviour, public IHouseAdController {
public:
    // Names of the calls in the order they arrived. The show and destroy methods only append here
    // and never change the ready flags, so a test controls readiness by itself.
    std::vector<std::string> calls;
    bool videoReady = false, stillReady = false, nativeReady = false, nativeVideoReady = false;

    void Initialize() override { calls.push_back("Initialize"); }
    bool IsInitialized() const override { return true; }
    bool IsInterstitialAdReady() const override { return stillReady; }
    bool IsInterstitialVideoAdReady() const override { return videoReady; }
    bool IsNativeAdReady() const override { return nativeReady; }
    bool IsNativeVideoAdReady() const override { return nativeVideoReady; }
    void ShowIconAd() override { calls.push_back("ShowIconAd"); }
    void ShowBannerAd() override { calls.push_back("ShowBannerAd"); }
    void ShowInterstitialAd() override { calls.push_back("ShowInterstitialAd"); }
    void ShowInterstitialVideoAd() override { calls.push_back("ShowInterstitialVideoAd"); }
    void ShowVideoAd() override { calls.push_back("ShowVideoAd"); }
    void ShowVideoWithPosition(float, float) override { calls.push_back("ShowVideoWithPosition"); }
    void ShowNativeAd() override { calls.push_back("ShowNativeAd"); }
    void ShowNativeAdWithPosition(float, float) override { calls.push_back("ShowNativeAdWithPosition"); }
    void ShowNativeVideoAd() override { calls.push_back("ShowNativeVideoAd"); }
    // Adds the ad type to the entry, so a test can see which kind was destroyed and not only that
    // something was.
    void DestroyAd(AdTypes adType) override {
        calls.push_back("DestroyAd " + std::string(engine::EnumToString(adType)));
    }

protected:
    // Makes this manager known as the current house-ad controller as soon as it wakes, whichever
    // object it sits on. That is how the stray manager gets its chance to be picked by mistake.
    void Awake() override { IHouseAdController::Publish(*this); }
};

} // namespace

// The timer is off here, so a refusal can only come from the choice of manager or from its
// readiness.
TEST_F(Controller, HouseAdsGoToTheManagerOnItsOwnObjectOnlyWhenReady) {
    Quenta* quenta = Create(false, 0.0f);
    EXPECT_EQ(IAdController::Instance(), quenta);

    // A manager elsewhere is not this controller's to drive.
    auto* stray = GameObject::Create("Stray")->AddComponent<RecordingHouseAds>();
    // Everything is ready on the stray manager, which leaves its being on another object as the
    // only reason to refuse it.
    stray->videoReady = stray->stillReady = stray->nativeReady = stray->nativeVideoReady = true;
    EXPECT_EQ(quenta->HouseAds(), nullptr);
    EXPECT_FALSE(quenta->ShowCrosspromoInterstitialVideo());
    EXPECT_FALSE(quenta->ShowCrosspromoNativeAd());
    EXPECT_TRUE(stray->calls.empty());
    GameObject::DestroyImmediate(&stray->gameObject());

    auto* house = quenta->gameObject().AddComponent<RecordingHouseAds>();
    ASSERT_EQ(quenta->HouseAds(), house);
    // Pairs a show method with the one flag that should gate it and the one call it should cause,
    // using member pointers so a single loop covers the four kinds.
    struct Case {
        bool (Quenta::*show)();
        bool RecordingHouseAds::*ready;
        const char* shown;
    };
    const Case cases[] = {
        {&Quenta::ShowCrosspromoInterstitialVideo, &RecordingHouseAds::videoReady, "ShowInterstitialVideoAd"},
        {&Quenta::ShowCrosspromoInterstitial, &RecordingHouseAds::stillReady, "ShowInterstitialAd"},
        {&Quenta::ShowCrosspromoNativeAd, &RecordingHouseAds::nativeReady, "ShowNativeAd"},
        {&Quenta::ShowCrosspromoNativeVideoAd, &RecordingHouseAds::nativeVideoReady, "ShowNativeVideoAd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        house->calls.clear();
        // Only this case's flag changes, and flags set by earlier cases stay true. A method that
        // looked at the wrong flag would therefore show an ad here and fail.
        house->*c.ready = false;
        EXPECT_FALSE((quenta->*c.show)());
        EXPECT_TRUE(house->calls.empty()) << "nothing ready, nothing shown";
        house->*c.ready = true;
        EXPECT_TRUE((quenta->*c.show)());
        EXPECT_EQ(house->calls, std::vector<std::string>{c.shown});
    }
    // These two calls are forwarded without a result to check. Hiding the native ad reaches the
    // manager as DestroyAd with the NATIVE type.
    house->calls.clear();
    quenta->ShowCrosspromoVideo();
    quenta->HideCrosspromoNativeAd();
    EXPECT_EQ(house->calls, (std::vector<std::string>{"ShowVideoAd", "DestroyAd NATIVE"}));
}
