// The seeded rotation, the requests and the shows of the manager.
#include <algorithm>
#include <fstream>
#include <numeric>
#include <set>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "game/crosspromo/TesselAdsViews.h"
#include "game/crosspromo/TesselUtils.h"
#include "tests/game/crosspromo/CrossPromoFixture.h"

namespace fs = std::filesystem;
using namespace crosspromotest;

TEST(TesselShuffle, TheSameSeedGivesTheSamePermutation) {
    std::vector<int32_t> base(12);
    std::iota(base.begin(), base.end(), 0);
    for (int32_t seed = 0; seed <= 6; ++seed) {
        std::vector<int32_t> a = base, b = base;
        TesselUtils::Shuffle(a, seed);
        TesselUtils::Shuffle(b, seed);
        EXPECT_EQ(a, b) << seed;
        // Equal results alone would also pass if both copies lost or repeated the same entry; this
        // checks that each index is still there once.
        EXPECT_TRUE(std::is_permutation(a.begin(), a.end(), base.begin())) << seed;
    }
    // A shuffle that ignored its seed would pass the loop above, so two different seeds must also
    // give different orders.
    std::vector<int32_t> s0 = base, s1 = base;
    TesselUtils::Shuffle(s0, 0);
    TesselUtils::Shuffle(s1, 1);
    EXPECT_NE(s0, s1);
}

// Fills the list and the seed by hand, so no back end is needed. Four calls walk positions 0 to 3
// with the seed still 6; the fifth passes the end, raises the seed to 7, reshuffles the list and
// starts again at 0.
TEST_F(CrossPromoTest, EachPassOverAListEndsWithAReshuffleWithTheNextSeed) {
    TesselAds& m = Manager();
    m.IconAds = {0, 1, 2, 3};
    m.seedValue = 6;
    std::vector<int32_t> positions;
    for (int i = 0; i < 4; ++i) {
        m.SetNextAdCounter(AdTypes::ICON);
        positions.push_back(m.currentIcon);
    }
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(m.seedValue, 6);
    // The reshuffle works on the list's present order, so the expected result must be copied and
    // shuffled before the fifth call changes IconAds.
    std::vector<int32_t> expected = m.IconAds;
    TesselUtils::Shuffle(expected, 7);
    m.SetNextAdCounter(AdTypes::ICON);
    EXPECT_EQ(m.currentIcon, 0);
    EXPECT_EQ(m.seedValue, 7);
    EXPECT_EQ(m.IconAds, expected);
    m.SetNextAdCounter(AdTypes::REWARDED); // no cross-promotion kind: nothing moves
    EXPECT_EQ(m.seedValue, 7);
}

TEST_F(CrossPromoTest, SetUpShufflesWithSeedsZeroToSixAndTwoRunsShowTheSameOrder) {
    Serve(FullCatalogue());
    // Each run begins with a new manager, so counters and seed start afresh while the cached files
    // stay. Six shows of three campaigns make two passes, so the comparison also covers the order
    // after a reshuffle.
    auto run = [&] {
        NewLaunch();
        EXPECT_TRUE(Start());
        EXPECT_TRUE(RunUntil([&] { return AllReady(); }));
        std::vector<std::string> shown;
        for (int i = 0; i < 6; ++i) {
            ads->calls.clear();
            Manager().ShowBannerAd();
            // A show requests the next campaign, and the next show needs it ready. An empty entry
            // in `shown` marks a show that reported nothing.
            RunUntil([&] { return Manager().isBannerAdReady; });
            shown.push_back(ads->calls.empty() ? "" : ads->calls.back());
        }
        return shown;
    };
    const std::vector<std::string> first = run();
    const std::vector<std::string> second = run();
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 3u); // every campaign comes up
    // After set-up: seeds 0..6, then the banner list's reshuffles.
    std::vector<int32_t> icons = {0, 1, 2};
    TesselUtils::Shuffle(icons, 0);
    // A third launch is needed because the order is checked straight after set-up, before a full
    // pass over the icons could reshuffle them. The match shows that the icon list takes seed 0.
    NewLaunch();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Manager().IconAds, icons);
}

TEST_F(CrossPromoTest, KindsShareOneSequenceOfPicturesPerCampaign) {
    std::vector<Game> one = {FullCatalogue()[0]};
    const std::string d = std::to_string(one[0].id) + "/";
    // A third picture gives the shared counter three values, one for each of the three kinds that
    // draw on it.
    one[0].files.push_back({2, d + "interstitial_3.jpg", "jpg"});
    Serve(one);
    ASSERT_TRUE(Start());
    TesselAds& m = Manager();
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    // Set-up requested interstitial (0), interstitial video (1) and native (2) in that order.
    EXPECT_EQ(m.adData[0].interstitialFileCounter, 2);
    std::vector<int32_t> seen;
    // The counter stood at 2, the last of three pictures, so this request wraps it to 0. Native
    // now comes before interstitial video, the reverse of set-up, and gets 1 where it had 2: the
    // picture follows the order of requests, not the kind.
    m.RequestInterstitialAd();
    seen.push_back(m.adData[0].interstitialFileCounter);
    m.RequestNativeAd();
    seen.push_back(m.adData[0].interstitialFileCounter);
    m.RequestInterstitialVideoAd();
    seen.push_back(m.adData[0].interstitialFileCounter);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(m.currentNative, 0); // one campaign: every request comes back to it
}

TEST_F(CrossPromoTest, EveryShowFillsAViewAndPreparesTheNextCampaign) {
    Serve(FullCatalogue());
    ASSERT_TRUE(Start());
    TesselAds& m = Manager();
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    struct Show {
        const char* name;
        std::function<bool()> show;
        std::function<bool()> viewLive;
        AdTypes reported;
    };
    // The icon, banner and video shows return nothing, so their entries return true and viewLive
    // is the real check. The view is read through a lambda because it exists only after the show.
    // A native video is reported as NATIVE, not under a kind of its own.
    const std::vector<Show> shows = {
        {"icon",
         [&] {
             m.ShowIconAd();
             return true;
         },
         [&] { return m.iconAdView.Get() != nullptr; }, AdTypes::ICON},
        {"banner",
         [&] {
             m.ShowBannerAd();
             return true;
         },
         [&] { return m.bannerAdView.Get() != nullptr; }, AdTypes::BANNER},
        {"interstitial", [&] { return m.TryShowInterstitialAd(); },
         [&] { return m.interstitialAdView.Get() != nullptr; }, AdTypes::INTERSTITIAL},
        {"interstitial video", [&] { return m.TryShowInterstitialVideoAd(); },
         [&] { return m.interstitialVideoAdView.Get() != nullptr; }, AdTypes::INTERSTITIALVIDEO},
        {"native", [&] { return m.TryShowNativeAd(); }, [&] { return m.nativeAdView.Get() != nullptr; },
         AdTypes::NATIVE},
        {"native video", [&] { return m.TryShowNativeVideoAd(); },
         [&] { return m.nativeVideoAdView.Get() != nullptr; }, AdTypes::NATIVE},
        {"video",
         [&] {
             m.ShowVideoAd();
             return true;
         },
         [&] { return m.videoView.Get() != nullptr; }, AdTypes::VIDEO},
    };
    for (const Show& s : shows) {
        ads->calls.clear();
        EXPECT_TRUE(s.show()) << s.name;
        EXPECT_TRUE(s.viewLive()) << s.name;
        // Exactly one report is expected since the clear above. This must be an ASSERT because the
        // next check reads calls[0]. The space that ends the expected prefix keeps kind 1 from
        // matching a two-digit kind.
        ASSERT_EQ(ads->calls.size(), 1u) << s.name;
        EXPECT_TRUE(
            ads->calls[0].starts_with("Displayed " + std::to_string(static_cast<int>(s.reported)) + " "))
            << s.name << ": " << ads->calls[0];
    }
    // The icon file of every campaign was fetched at set-up: those kinds were ready again before
    // their show returned; the others fetch the next campaign's pictures.
    EXPECT_TRUE(m.isIconAdReady && m.isBannerAdReady);
    EXPECT_TRUE(RunUntil([&] { return AllReady(); }));
    EXPECT_NE(m.icon, nullptr);
    EXPECT_EQ(m.icon->width(), 64); // decoding gives the texture the picture's size
    // A kind without cross-promotion views must leave the others alone, so the icon texture is
    // still there.
    m.DestroyAd(AdTypes::REWARDED);
    EXPECT_NE(m.icon, nullptr);
    m.DestroyAd(AdTypes::ICON);
    m.DestroyAd(AdTypes::INTERSTITIAL);
    // One frame passes before the checks so that the destruction can finish. Textures and views of
    // the two destroyed kinds must be gone, while the banner, which was not destroyed, keeps its
    // view.
    world.Step(1);
    EXPECT_EQ(m.icon, nullptr);
    EXPECT_EQ(m.interstitialAdImage, nullptr);
    EXPECT_TRUE(engine::FindObjectsOfType<TesselAdsIcon>(true).empty());
    EXPECT_TRUE(engine::FindObjectsOfType<TesselAdsInterstitial>(true).empty());
    EXPECT_FALSE(engine::FindObjectsOfType<TesselAdsBanner>(true).empty());
}

TEST_F(CrossPromoTest, FullScreenShowsWaitForTheAdTimer) {
    Serve(FullCatalogue());
    ASSERT_TRUE(Start());
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    // Every kind is ready at this point, so the timer is the only thing left that can refuse the
    // shows.
    ads->adTimerOver = false;
    EXPECT_FALSE(Manager().TryShowInterstitialAd());
    EXPECT_FALSE(Manager().TryShowInterstitialVideoAd());
    EXPECT_TRUE(LogHas("Cannot show interstitial before 30 seconds !"));
    EXPECT_EQ(Manager().interstitialAdView.Get(), nullptr);
}

// Neither campaign can serve an interstitial video: Alpha has the video but no icon or picture,
// and Beta has both but no video. Waiting for AllReady would therefore run into its time limit, so
// the test waits for single kinds.
TEST_F(CrossPromoTest, RotationFailuresEndCleanly) {
    const int32_t a = kGame + 1, b = kGame + 2;
    const std::string A = std::to_string(a) + "/", B = std::to_string(b) + "/";
    Serve({
        // An interstitial video without pictures, a native video without an icon, no promo texts.
        {a, "Alpha", {}, {{7, A + "iv.mp4", "video"}}},
        {b, "Beta", {"beta"}, {{1, B + "icon.png", "png"}, {2, B + "i1.jpg", "jpg"}}},
    });
    ASSERT_TRUE(Start());
    TesselAds& m = Manager();
    ASSERT_TRUE(RunUntil([&] { return m.isInterstitialAdReady && m.isIconAdReady; }));
    // Gives the incomplete kinds more game time in which they could wrongly turn ready, so that
    // the checks below mean something.
    world.RunFor(1.5);
    EXPECT_FALSE(m.isInterstitialVideoAdReady);
    EXPECT_FALSE(m.isNativeVideoAdReady);
    EXPECT_FALSE(m.TryShowInterstitialVideoAd());
    EXPECT_FALSE(m.TryShowNativeVideoAd());
    EXPECT_TRUE(LogHas("Interstitial Video Ad: no campaign has the files it needs"));

    // A cached picture that no longer decodes, found when the kind prepares it: deleted, the kind
    // not ready, nothing shown, the file fetched again.
    const std::string image = m.adData[1].interstitialFileLink[0];
    std::ofstream(Cached(image), std::ios::binary | std::ios::trunc) << "not a picture";
    // Only Beta has a picture, so the request comes back to the broken file. The fixture's manager
    // decodes inline, which is why the results can be checked at once, without stepping a frame.
    m.RequestInterstitialAd();
    EXPECT_FALSE(m.isInterstitialAdReady);
    EXPECT_FALSE(fs::exists(Cached(image)));
    EXPECT_FALSE(m.TryShowInterstitialAd());
    EXPECT_EQ(m.interstitialAdView.Get(), nullptr);
    EXPECT_TRUE(LogHas("could not be decoded"));
    ASSERT_TRUE(RunUntil([&] { return m.isInterstitialAdReady; }));
    EXPECT_TRUE(m.TryShowInterstitialAd());

    // A file deleted behind our back: the kind is requested again and shows once it is back.
    fs::remove(Cached(m.adData[1].iconFileLink));
    // Earlier reports are dropped so that the counts below cover only the two icon shows: none for
    // the first, one for the second.
    ads->calls.clear();
    m.ShowIconAd();
    EXPECT_EQ(ads->Count("Displayed"), 0);
    ASSERT_TRUE(RunUntil([&] { return m.isIconAdReady; }));
    m.ShowIconAd();
    EXPECT_EQ(ads->Count("Displayed 1 Beta"), 1);

    // A missing template: no view, a log line, no crash.
    m.BannerAdTemplate = {};
    // The banner must be ready first; otherwise the show would stop at that check and never reach
    // the missing template.
    ASSERT_TRUE(RunUntil([&] { return m.isBannerAdReady; }));
    m.ShowBannerAd();
    EXPECT_EQ(m.bannerAdView.Get(), nullptr);
    EXPECT_TRUE(LogHas("Banner Ad view template is missing"));
}

TEST_F(CrossPromoTest, APendingVideoShowWaitsForItsFilesUnlessTheSceneChanges) {
    Serve(FullCatalogue());
    ASSERT_TRUE(Start());
    TesselAds& m = Manager();
    ASSERT_TRUE(RunUntil([&] { return AllReady(); }));
    struct Case {
        bool sceneChange;
        bool shown;
    };
    // Both cases ask for a show while the file is still downloading. Without a scene change the
    // view opens once the file arrives; with one the file still arrives but no view opens.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        // Removes the view of the previous case, which would otherwise satisfy or spoil the last
        // check.
        m.DestroyAd(AdTypes::VIDEO);
        world.Step(1);
        // Shifts add up, so the second case runs at 400 hours and the files fetched in the first
        // are 200 hours old again.
        ShiftClock(200.0); // every file is stale: the next request downloads
        m.RequestVideoAd();
        ASSERT_FALSE(m.isVideoAdReady);
        m.ShowVideoAd();
        EXPECT_TRUE(LogHas("Video Ad not ready yet!"));
        EXPECT_TRUE(m.IsVideoShowPending());
        if (c.sceneChange) {
            m.OnSceneChanged(engine::Scene(), engine::Scene()); // to a scene that is not "MainMenu"
        }
        // Waits for the file as well as the end of the pending state, so a missing view in the
        // second case cannot be put down to a slow download.
        ASSERT_TRUE(RunUntil([&] { return m.isVideoAdReady && !m.IsVideoShowPending(); }));
        world.Step(1);
        EXPECT_EQ(m.videoView.Get() != nullptr, c.shown) << c.sceneChange;
    }
}
