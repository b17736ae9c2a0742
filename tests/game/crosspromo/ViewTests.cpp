// The seven views: texts, ratings, timers, the close countdowns, taps and the videos.
#include <clocale>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/crosspromo/TesselAdsViews.h"
#include "game/crosspromo/TesselUtils.h"
#include "tests/game/crosspromo/CrossPromoFixture.h"

using namespace crosspromotest;

TEST(TesselRating, TextsAndFillsStayInTheirRanges) {
    // The text is invariant, also under a locale whose decimal separator is a comma.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer whose text a later call may overwrite, so the name is copied
    // before the locale changes.
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    struct Case {
        int32_t n;
        const char* text;
    };
    // Thousands are cut to one decimal, not rounded: 1999 gives 1.9, and 99999 stays at 99.9 where
    // rounding would print 100.0.
    for (const Case c : {Case{45678, "(45.6K)"}, Case{1000, "(1.0K)"}, Case{1999, "(1.9K)"},
                         Case{99999, "(99.9K)"}, Case{10050, "(10.0K)"}}) {
        EXPECT_EQ(TesselUtils::RatingText(c.n), c.text) << c.n;
    }
    // std::stod uses the decimal separator of the current C locale, so the old locale must be back
    // before the texts below are parsed; under a comma locale "45.6" would be read as 45.
    std::setlocale(LC_ALL, saved.c_str());
    engine::testkit::TestWorld world;
    for (int i = 0; i < 200; ++i) {
        const float fill = TesselUtils::GetAppRatingFill();
        EXPECT_GE(fill, 0.85f);
        EXPECT_LE(fill, 0.95f);
        const std::string text = TesselUtils::GetAppRatingValue();
        EXPECT_TRUE(text.starts_with("(") && text.ends_with("K)")) << text;
        // Takes off the opening bracket and the closing "K)": "(45.6K)" has 7 characters, so 4 are
        // read from index 1, giving "45.6".
        const double x = std::stod(text.substr(1, text.size() - 3));
        EXPECT_GE(x, 1.0);
        EXPECT_LE(x, 99.9);
    }
}

TEST(TesselStoreLinks, OnlyWebAndStoreAddressesAreOpened) {
    for (const char* ok : {"https://play.google.com/store/apps/details?id=a", "http://example.com/x",
                           "market://details?id=a", "itms-apps://apps.apple.com/app/id1"}) {
        EXPECT_TRUE(TesselUtils::IsOpenableStoreLink(ok)) << ok;
    }
    for (const char* bad : {"", "javascript:alert(1)", "file:///etc/passwd", "https://", "https://a b",
                            "/usr/bin/xterm", "intent://x#Intent;end"}) {
        EXPECT_FALSE(TesselUtils::IsOpenableStoreLink(bad)) << bad;
    }
}

class ViewTest : public CrossPromoTest {
protected:
    // Serves the catalogue, starts the manager and runs the world until the ads are ready, so that
    // a test can show a view straight away. The checks are EXPECT because gtest's ASSERT macros do
    // not compile in a function that returns a value; a failed start is recorded and the test goes
    // on.
    TesselAds& Ready(std::vector<Game> games = FullCatalogue()) {
        Serve(games);
        EXPECT_TRUE(Start());
        EXPECT_TRUE(RunUntil([&] { return AllReady(); }));
        return Manager();
    }
};

// Game time adds up to 11.5 + 1.0 + 12.5 = 25 seconds, past the changes at 12 and 24 but short of
// 36, so three displays are expected in total. The 30 seconds at time scale 0 must add nothing.
TEST_F(ViewTest, TheIconChangesEveryTwelveSecondsOfGameTimeOnly) {
    TesselAds& m = Ready();
    m.ShowIconAd();
    TesselAdsIcon* view = m.iconAdView.Get();
    ASSERT_NE(view, nullptr);
    const std::string first = view->appName;
    EXPECT_EQ(view->Components.Name.Get()->text, first);
    world.RunFor(11.5);
    EXPECT_EQ(ads->Count("Displayed 1"), 1);
    world.RunFor(1.0);
    EXPECT_EQ(ads->Count("Displayed 1"), 2);
    EXPECT_NE(view->appName, first);
    engine::Time::SetTimeScale(0.0f);
    world.RunFor(30.0);
    EXPECT_EQ(ads->Count("Displayed 1"), 2);
    engine::Time::SetTimeScale(1.0f);
    world.RunFor(12.5);
    EXPECT_EQ(ads->Count("Displayed 1"), 3);
    EXPECT_EQ(m.iconAdView.Get(), view); // the same view, refilled

    // After many refills one tap opens the store page once and reports one click.
    for (int i = 0; i < 5; ++i) {
        m.ShowIconAd();
    }
    const std::size_t opened = engine::Application::OpenedUrls().size();
    // Drops the Displayed entries of the refills, since the call list is compared as a whole
    // below.
    ads->calls.clear();
    view->Components.DownloadBtn.Get()->onClick.Invoke();
    // A refill that added a click listener and left the old one in place would open the page more
    // than once here.
    EXPECT_EQ(engine::Application::OpenedUrls().size(), opened + 1);
    EXPECT_EQ(engine::Application::OpenedUrls().back(), view->appURL);
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"Clicked 1 " + view->appName}));
}

TEST_F(ViewTest, TheInterstitialCanBeClosedAtTheFifthRealSecond) {
    TesselAds& m = Ready();
    engine::Time::SetTimeScale(0.0f); // a paused game still counts down
    ASSERT_TRUE(m.TryShowInterstitialAd());
    TesselAdsInterstitial* view = m.interstitialAdView.Get();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->Components.PromoText.Get()->text.empty());
    EXPECT_EQ(view->Components.AdImage.Get()->texture.Get(), m.interstitialAdImage.get());
    engine::Button* close = view->Components.CloseBtn.Get();
    std::vector<float> ring;
    world.RunFor(0.1); // read the ring a tenth of a second after each tick
    // The readings fall at about 1.1, 2.1, 3.1 and 4.1 seconds, clear of the ticks, so frame
    // rounding cannot put one on the wrong side. After tick n the ring is filled to n / 5, for
    // example 3 / 5 = 0.6.
    for (int tick = 1; tick <= 4; ++tick) {
        world.RunFor(1.0);
        ring.push_back(view->Components.CloseFill.Get()->fillAmount());
        EXPECT_FALSE(close->interactable) << tick;
    }
    EXPECT_NEAR(ring[0], 0.2f, 1e-4);
    EXPECT_NEAR(ring[1], 0.4f, 1e-4);
    EXPECT_NEAR(ring[2], 0.6f, 1e-4);
    EXPECT_NEAR(ring[3], 0.8f, 1e-4);
    world.RunFor(1.0);
    EXPECT_TRUE(close->interactable);
    EXPECT_FLOAT_EQ(view->Components.CloseFill.Get()->fillAmount(), 1.0f);
    engine::Time::SetTimeScale(1.0f);
    ASSERT_TRUE(RunUntil([&] { return m.isInterstitialAdReady; }));
    ASSERT_TRUE(m.TryShowInterstitialAd()); // a second one on screen
    // The button belongs to the first view, yet the tap must clear away both: no interstitial may
    // be left, the manager lets go of the image, and the ad timer is reset once, not once per
    // view.
    close->onClick.Invoke();
    world.Step(1);
    EXPECT_EQ(ads->Count("ResetAdTimer"), 1);
    EXPECT_TRUE(engine::FindObjectsOfType<TesselAdsInterstitial>(true).empty());
    EXPECT_EQ(m.interstitialAdImage, nullptr);
}

TEST_F(ViewTest, AShortInterstitialVideoCanBeClosedWhenItEnds) {
    TesselAds& m = Ready(); // the clips are two seconds long
    ASSERT_TRUE(m.TryShowInterstitialVideoAd());
    TesselAdsInterstitialVideo* view = m.interstitialVideoAdView.Get();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->IsCloseShown());
    EXPECT_TRUE(view->LoaderPanel.Get()->activeSelf());
    ASSERT_TRUE(RunUntil([&] { return view->ReplayButton.Get()->activeSelf(); }, 8.0));
    EXPECT_TRUE(view->IsCloseShown()); // before the fifth tick: the video ended
    EXPECT_LT(view->CloseTimer, 5.0f);
    EXPECT_FALSE(view->LoaderPanel.Get()->activeSelf());
    EXPECT_EQ(view->Components.AdImage.Get()->texture.Get(), m.interstitialAdImage.get()); // the still

    view->ReplayVideo();
    view->ReplayVideo(); // a second replay does not start a second countdown
    EXPECT_EQ(view->Components.AdImage.Get()->texture.Get(), view->InterstitialVideoTex.Get());
    EXPECT_FALSE(view->ReplayButton.Get()->activeSelf());
    // One tick fits into 1.05 seconds. CloseTimer reads 1 only if the replay restarted it from 0
    // and a single countdown is running; two side by side would have added a tick each.
    world.RunFor(1.05);
    EXPECT_FLOAT_EQ(view->CloseTimer, 1.0f);
    EXPECT_TRUE(view->VideoTimer.Get()->gameObject().activeSelf());
    EXPECT_FALSE(view->VideoTimer.Get()->text.empty());
}

TEST_F(ViewTest, AnInterstitialVideoThatNeverPreparesGetsItsCloseButtonAfterTheFallback) {
    // With a single game in the catalogue, no other game's playable video can be chosen in place
    // of the broken one.
    std::vector<Game> games = {FullCatalogue()[0]};
    games[0].files[4].make = "not a video"; // the interstitial video file is served, but unplayable
    TesselAds& m = Ready(games);
    ASSERT_TRUE(m.TryShowInterstitialVideoAd());
    TesselAdsInterstitialVideo* view = m.interstitialVideoAdView.Get();
    ASSERT_NE(view, nullptr);
    // Looks half a second before the fallback and, one second later, half a second past it. The
    // time is read from the view, so the test follows a changed setting.
    world.RunFor(view->CloseFallbackTime - 0.5);
    EXPECT_FALSE(view->IsCloseShown());
    EXPECT_TRUE(view->LoaderPanel.Get()->activeSelf());
    world.RunFor(1.0);
    EXPECT_TRUE(view->IsCloseShown());
    view->Components.CloseBtn.Get()->onClick.Invoke();
    world.Step(1);
    EXPECT_TRUE(engine::FindObjectsOfType<TesselAdsInterstitialVideo>(true).empty());
}

TEST_F(ViewTest, NativeVideoDisplaysAndTapsCountAsNative) {
    TesselAds& m = Ready();
    ASSERT_TRUE(m.TryShowNativeVideoAd());
    TesselAdsNativeVideo* view = m.nativeVideoAdView.Get();
    ASSERT_NE(view, nullptr);
    view->Components.DownloadBtn.Get()->onClick.Invoke();
    // The whole call list is compared, so the view must report one display and one click, both
    // under 3 and not under the 4 of the plain video view.
    EXPECT_EQ(ads->calls,
              (std::vector<std::string>{"Displayed 3 " + view->appName, "Clicked 3 " + view->appName}));
    // At the end of its video the view fills itself with the next native video ad.
    ASSERT_TRUE(RunUntil([&] { return ads->Count("Displayed 3") == 2; }, 8.0));
    EXPECT_EQ(m.nativeVideoAdView.Get(), view);
}

TEST_F(ViewTest, APositionedNativeViewKeepsItsLinkAndPictures) {
    TesselAds& m = Ready();
    ASSERT_TRUE(m.TryShowNativeAdWithPosition(120.0f, 80.0f));
    TesselAdsNative* view = m.nativeAdView.Get();
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->gameObject().transform().position().x, 120.0f);
    EXPECT_EQ(view->Components.Icon.Get()->texture.Get(), m.nativeIcon.get());
    EXPECT_EQ(view->Components.AdImage.Get()->texture.Get(), m.nativeAdImage.get());
    const std::size_t opened = engine::Application::OpenedUrls().size();
    view->Components.DownloadBtn.Get()->onClick.Invoke();
    ASSERT_EQ(engine::Application::OpenedUrls().size(), opened + 1);
    EXPECT_TRUE(engine::Application::OpenedUrls().back().starts_with("https://play.google.com/"));
}

TEST_F(ViewTest, AStoreLinkThatIsNoWebOrStoreAddressIsNotOpened) {
    std::vector<Game> games = FullCatalogue();
    for (Game& g : games) {
        g.store = "file:///etc/passwd";
    }
    TesselAds& m = Ready(games);
    m.ShowBannerAd();
    ASSERT_NE(m.bannerAdView.Get(), nullptr);
    const std::size_t opened = engine::Application::OpenedUrls().size();
    ads->calls.clear();
    m.bannerAdView.Get()->Components.DownloadBtn.Get()->onClick.Invoke();
    EXPECT_EQ(engine::Application::OpenedUrls().size(), opened);
    // The tap still counts as a click although no page was opened.
    EXPECT_EQ(ads->Count("Clicked 5"), 1);
}

TEST_F(ViewTest, APositionedVideoShowsTheNextVideosAtTheSamePlace) {
    TesselAds& m = Ready();
    m.ShowVideoWithPosition(300.0f, 200.0f);
    TesselAdsVideo* view = m.videoView.Get();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->withPosition);
    // The second display comes from the same view refilled after its clip; the position and the
    // flag set by the first call must survive that.
    ASSERT_TRUE(RunUntil([&] { return ads->Count("Displayed 4") == 2; }, 8.0));
    EXPECT_EQ(m.videoView.Get(), view);
    EXPECT_TRUE(view->withPosition);
    EXPECT_FLOAT_EQ(view->gameObject().transform().position().y, 200.0f);
}
