/*
 * Runs the simulated ad mediation agent in a test world and compares the events it raises with the
 * state it reports. Loads are only started by a call and are answered in a later frame, so the
 * tests call, let simulated time pass and then read the event list or the agent's flags. Shown ads
 * are driven the same way: an interstitial stays until its button is clicked, a rewarded video
 * until its length has passed. The agent also keeps a log of calls, which some tests read to check
 * arguments.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIInput.h"
#include "platform/mediation/MediationAgent.h"
#include "platform/mediation/SimulatedNetworkSettings.h"

using platform::MediationAgent;

namespace {

// A world with the agent's events written down in the order they arrived.
class MediationAgentTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the world exists when the agent is fetched and
    // events is ready for the handlers that capture this. The settings fix the timing the tests
    // rely on: a load is answered after 0.5 s and never fails, and a rewarded video plays for 2 s.
    MediationAgentTest() {
        platform::SimulatedNetworkSettings& network = platform::SimulatedNetworkSettings::Instance();
        network.FillLatency = 0.5f;
        network.FailureRate = 0.0f;
        network.RewardedLength = 2.0f;
        MediationAgent& a = agent();
        a.BannerLoaded.Add([this] { events.push_back("BannerLoaded"); });
        a.BannerLoadFailed.Add(
            [this](const std::string& why) { events.push_back("BannerLoadFailed:" + why); });
        a.InterstitialReady.Add([this] { events.push_back("InterstitialReady"); });
        a.InterstitialLoadFailed.Add(
            [this](const std::string& why) { events.push_back("InterstitialLoadFailed:" + why); });
        a.InterstitialClosed.Add([this] { events.push_back("InterstitialClosed"); });
        a.RewardedVideoAvailabilityChanged.Add(
            [this](bool on) { events.push_back(std::string("Rewarded:") + (on ? "true" : "false")); });
        a.RewardedVideoRewarded.Add([this](const std::string&) { events.push_back("Rewarded"); });
    }
    MediationAgent& agent() { return MediationAgent::Get(); }

    engine::testkit::TestWorld t;
    std::vector<std::string> events;
};

} // namespace

TEST_F(MediationAgentTest, LoadsAreAnsweredAfterTheFillLatencyInALaterFrame) {
    agent().Init("app-key");
    agent().LoadInterstitial();
    agent().LoadBanner(platform::BannerSize::Standard(), platform::kBannerBottom);
    EXPECT_TRUE(events.empty()) << "never from inside the call";
    // 0.4 s is still short of the 0.5 s latency; the further 0.2 s makes 0.6 s and passes it.
    t.RunFor(0.4);
    EXPECT_TRUE(events.empty());
    t.RunFor(0.2);
    // The rewarded event comes from Init alone, as nothing here asks for a rewarded video. The
    // three waits are equally long and start in the same frame, so the answers keep the order of
    // the calls.
    EXPECT_EQ(events, (std::vector<std::string>{"Rewarded:true", "InterstitialReady", "BannerLoaded"}));
    EXPECT_TRUE(agent().IsInterstitialLoaded());
    // The log keeps call order and flattens the arguments into one string; a banner load joins its
    // size and position with "@".
    EXPECT_EQ(agent().Calls(),
              (std::vector<MediationAgent::Call>{
                  {"Init", "app-key"}, {"LoadInterstitial", ""}, {"LoadBanner", "BANNER@2"}}));
}

TEST_F(MediationAgentTest, TheBannerStripShowsWhenLoadedAndFollowsHideAndDisplay) {
    agent().Init("k");
    agent().LoadBanner(platform::BannerSize::Smart(), platform::kBannerTop);
    t.RunFor(0.6);
    ASSERT_TRUE(agent().IsBannerLoaded());
    EXPECT_TRUE(agent().IsBannerVisible()) << "a real SDK shows what it loaded; the game hides it";
    agent().HideBanner();
    EXPECT_FALSE(agent().IsBannerVisible());
    agent().DisplayBanner();
    EXPECT_TRUE(agent().IsBannerVisible());
    EXPECT_NE(engine::GameObject::Find("MediationBanner/Strip"), nullptr);
    agent().DestroyBanner();
    // The objects are looked up only after a step, which gives their destruction time to take
    // effect.
    t.Step();
    EXPECT_FALSE(agent().IsBannerVisible());
    EXPECT_EQ(engine::GameObject::Find("MediationBanner"), nullptr);
}

TEST_F(MediationAgentTest, FailuresFollowTheRateAndAnUninitialisedSdkFillsNothing) {
    struct Case {
        const char* name;
        bool init;
        float rate;
        std::vector<std::string> expected;
    };
    // Without Init there is no rewarded event at all, and both loads still get an answer, with a
    // reason of their own. A failure rate of 1 refuses the interstitial and the banner, yet the
    // rewarded video still becomes available, so the rate does not decide that one.
    const std::vector<Case> cases = {
        {"never initialised",
         false,
         0.0f,
         {"InterstitialLoadFailed:SDK not initialised", "BannerLoadFailed:SDK not initialised"}},
        {"every load fails",
         true,
         1.0f,
         {"Rewarded:true", "InterstitialLoadFailed:No fill", "BannerLoadFailed:No fill"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::testkit::TestWorld own;
        platform::SimulatedNetworkSettings::Instance().FailureRate = c.rate;
        std::vector<std::string> seen;
        // The agent is fetched after this case's own world is built, and its handlers write to
        // this case's list; the fixture's events plays no part in the comparison.
        MediationAgent& a = MediationAgent::Get();
        a.BannerLoadFailed.Add([&](const std::string& why) { seen.push_back("BannerLoadFailed:" + why); });
        a.InterstitialLoadFailed.Add(
            [&](const std::string& why) { seen.push_back("InterstitialLoadFailed:" + why); });
        a.RewardedVideoAvailabilityChanged.Add(
            [&](bool on) { seen.push_back(on ? "Rewarded:true" : "Rewarded:false"); });
        if (c.init) {
            a.Init("k");
        }
        a.LoadInterstitial();
        a.LoadBanner(platform::BannerSize::Standard(), platform::kBannerBottom);
        own.RunFor(1.0);
        EXPECT_EQ(seen, c.expected);
        EXPECT_FALSE(a.IsBannerLoaded());
        EXPECT_FALSE(a.IsInterstitialLoaded());
    }
}

TEST_F(MediationAgentTest, AShownInterstitialCoversTheScreenUntilItsCloseButtonIsPressed) {
    agent().ShowInterstitial();
    EXPECT_FALSE(agent().IsInterstitialShowing()) << "nothing loaded, nothing shown";
    agent().Init("k");
    agent().LoadInterstitial();
    t.RunFor(0.6);
    agent().ShowInterstitial();
    ASSERT_TRUE(agent().IsInterstitialShowing());
    EXPECT_FALSE(agent().IsInterstitialLoaded()) << "a shown interstitial is used up";
    t.Step();
    // A tap in the middle of the screen lands on the interstitial, not on the game behind it.
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    engine::UIInput::Click({w / 2.0f, h / 2.0f});
    t.Step(2);
    EXPECT_TRUE(agent().IsInterstitialShowing());
    // The close button sits in the top right corner (96 units, 24 from the edges, screen origin
    // lower left): a pointer there closes it, through the same hit test a finger goes through.
    const float scale = std::min(w / 1280.0f, h / 720.0f);
    // The click aims at the button's centre: 24 units of margin plus half of 96 makes 72 units
    // from both edges. The smaller of the two screen ratios turns units into pixels. A 1280x720
    // screen has scale 1 and the click lands at (1208, 648); at 1920x1080 the scale is 1.5, 72
    // units are 108 pixels and it lands at (1812, 972).
    engine::UIInput::Click({w - (24.0f + 48.0f) * scale, h - (24.0f + 48.0f) * scale});
    t.Step(2);
    EXPECT_FALSE(agent().IsInterstitialShowing());
    EXPECT_EQ(events.back(), "InterstitialClosed");
    // The test never calls a close itself, so this entry comes from the press of the on-screen
    // button.
    EXPECT_EQ(agent().Count("CloseInterstitial"), 1);
    EXPECT_EQ(engine::GameObject::Find("MediationInterstitial"), nullptr);
}

TEST_F(MediationAgentTest, ARewardedVideoRewardsWhenItHasPlayed) {
    agent().ShowRewardedVideo();
    EXPECT_FALSE(agent().IsRewardedVideoShowing());
    agent().Init("k");
    t.RunFor(0.6);
    // Init is enough to make a rewarded video available once the latency has passed; there is no
    // load call for it.
    ASSERT_TRUE(agent().IsRewardedVideoAvailable());
    agent().ShowRewardedVideo();
    EXPECT_TRUE(agent().IsRewardedVideoShowing());
    // Showing uses up the video at once, before it has finished playing.
    EXPECT_FALSE(agent().IsRewardedVideoAvailable());
    t.RunFor(1.9);
    // count compares whole strings, so the "Rewarded:true" entry from Init is not mistaken for a
    // reward. At 1.9 s the 2 s video is still running; at 2.1 s it has ended, paid out once and
    // closed itself.
    EXPECT_EQ(std::count(events.begin(), events.end(), "Rewarded"), 0);
    t.RunFor(0.2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Rewarded"), 1);
    EXPECT_FALSE(agent().IsRewardedVideoShowing());
}

// None of these calls is preceded by Init: consent, metadata and pause are accepted and logged
// before the agent is started. Metadata is logged as key=value and the pause flag as text.
TEST_F(MediationAgentTest, ConsentMetadataAndPauseAreRecordedInOrder) {
    agent().SetConsent(false);
    agent().SetMetaData("do_not_sell", "true");
    agent().ValidateIntegration();
    agent().OnApplicationPause(true);
    EXPECT_FALSE(agent().Consent());
    EXPECT_EQ(agent().Last("SetMetaData"), "do_not_sell=true");
    EXPECT_EQ(agent().Count("ValidateIntegration"), 1);
    EXPECT_EQ(agent().Last("OnApplicationPause"), "true");
}
