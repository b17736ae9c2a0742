/*
 * Checks how the analytics bridge turns game calls into SDK events and log lines. The fixture
 * builds a world with an empty Menu scene, adds the bridge to a new object and initialises it
 * before the test body runs. Tests then call the bridge and read back two results: the events
 * file, through Events(), and the log. A second fixture does the same without the shipped
 * resources, which leaves the bridge not ready and sending nothing.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/Json.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/util/AtomicFile.h"
#include "game/advertising/Qu_GameAnalytics.h"
#include "game/foundation/SharedUtils.h"
#include "platform/analytics/AnalyticsAgent.h"
#include "tests/game/support/GameTestSupport.h"

namespace {

class Bridge : public ::testing::Test {
protected:
    explicit Bridge(bool shipped = true) : content(shipped) {
        content.EmptyScene("Menu");
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("Menu"));
        // Logging and the platform are set before the bridge is initialised, because the set-up
        // line is among the lines a test expects. The fixed platform also appears at the end of
        // the cross-promotion lines.
        SharedUtils::EnableLogs = true;
        SharedUtils::Platform = Platforms::Amazon;
        analytics = engine::GameObject::Create("Quenta")->AddComponent<Qu_GameAnalytics>();
        analytics->InitializeAnalytics();
    }
    // The events in the SDK's file.
    std::vector<engine::JsonValue> Events() {
        // Flushing first makes sure events still held by the SDK are in the file when it is read.
        // A file that does not exist reads as empty text and gives no events.
        platform::AnalyticsAgent::Get().Flush();
        std::vector<engine::JsonValue> out;
        const std::string text =
            engine::ReadFile(t->world().PersistentDataPath() / "AnalyticsEvents.jsonl").value_or("");
        // Each line is one JSON value, and start moves to just past its line break. With two lines
        // of "{}", six characters in all, the breaks are at 2 and 5, so start goes 0, 3, 6 and the
        // loop ends.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t nl = text.find('\n', start);
            out.push_back(engine::ParseJson(text.substr(start, nl - start)));
            start = nl + 1;
        }
        return out;
    }

    // Declared before the world, so it is destroyed after the world that was built from its
    // options.
    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
    Qu_GameAnalytics* analytics = nullptr;
};

// Passes false to the base, so the same set-up runs without the shipped resources.
class BridgeWithoutSetup : public Bridge {
protected:
    BridgeWithoutSetup() : Bridge(false) {}
};

} // namespace

// A scene event with a level adds the number to the progression as text, so 4 arrives as "4" after
// the scene name.
TEST_F(Bridge, FlowEventsAreProgressionEventsAndLogLines) {
    ASSERT_TRUE(analytics->IsReady());
    analytics->SceneLoadEvent("MainMenu");
    analytics->SceneLoadEvent("GamePlay", 4);
    analytics->LevelStartEvent("3");
    analytics->LevelWinEvent("3");
    analytics->LevelFailedEvent("5");
    const auto events = Events();
    // Stops the test on a wrong count, since the loop below indexes events by the expected list.
    ASSERT_EQ(events.size(), 5u);
    const std::vector<std::pair<const char*, engine::JsonValue>> expected = {
        {"Start", engine::JsonValue::array({"MainMenu"})},
        {"Start", engine::JsonValue::array({"GamePlay", "4"})},
        {"Start", engine::JsonValue::array({"3"})},
        {"Complete", engine::JsonValue::array({"3"})},
        {"Fail", engine::JsonValue::array({"5"})},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i]["status"], expected[i].first) << i;
        EXPECT_EQ(events[i]["progression"], expected[i].second) << i;
    }
    // The whole log is compared in order, set-up line included, so an extra or repeated line fails
    // too.
    EXPECT_EQ(gametest::QuLines(t->logs()),
              (std::vector<std::string>{
                  "Setting up GameAnalytics !", "GameAnalytics: Scene Started -> Scene Name : MainMenu",
                  "GameAnalytics: Scene Started -> Scene Name : GamePlay | Level : 4",
                  "GameAnalytics: Level Start -> Level : 3", "GameAnalytics: Level Win -> Level : 3",
                  "GameAnalytics: Level Fail -> Level : 5"}));
}

TEST_F(Bridge, HouseAdKindsMapToTheSdksKindsWithTheirNetworkNames) {
    struct Case {
        AdTypes type;
        const char* kind; // null: no SDK event
        const char* network;
    };
    // Adjacent string literals join into one, so the first network name is "tesseladicon".
    // REWARDED is the one kind without an SDK event.
    const std::vector<Case> cases = {
        {AdTypes::ICON, "Banner",
         "tesselad"
         "icon"},
        {AdTypes::BANNER, "Banner",
         "tesselad"
         "banner"},
        {AdTypes::INTERSTITIAL, "Interstitial",
         "tesselad"
         "interstitial"},
        {AdTypes::INTERSTITIALVIDEO, "Interstitial",
         "tesselad"
         "interstitialvideo"},
        {AdTypes::NATIVE, "OfferWall",
         "tesselad"
         "native"},
        {AdTypes::NATIVEVIDEO, "OfferWall",
         "tesselad"
         "nativevideo"},
        {AdTypes::VIDEO, "Video",
         "tesselad"
         "video"},
        {AdTypes::REWARDED, nullptr,
         "tesselad"
         "rewarded"},
    };
    std::vector<const Case*> sent;
    for (const Case& c : cases) {
        EXPECT_EQ(Qu_GameAnalytics::NetworkName(c.type), c.network);
        analytics->CrossPromoAdDisplayed(c.type, "Crate Stack");
        analytics->CrossPromoAdClicked(c.type, "Crate Stack");
        if (c.kind != nullptr) {
            // Keeps pointers into the constant list above, in the order the events are sent. Seven
            // of the eight kinds qualify, so 14 events are expected.
            sent.push_back(&c);
        }
    }
    const auto events = Events();
    ASSERT_EQ(events.size(), sent.size() * 2);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i]->network);
        for (std::size_t k = 0; k < 2; ++k) {
            // Each kind sends a show and then a click, so its pair starts at i * 2. For i = 3 and
            // k = 1 this is event 7, the click on the interstitial video.
            const engine::JsonValue& e = events[i * 2 + k];
            EXPECT_EQ(e["action"], k == 0 ? "Show" : "Clicked");
            EXPECT_EQ(e["adType"], sent[i]->kind);
            EXPECT_EQ(e["adNetwork"], sent[i]->network);
            EXPECT_EQ(e["placement"], "Crate Stack");
        }
    }
    const auto lines = gametest::QuLines(t->logs());
    // REWARDED comes last in the list and logs a display and then a click, so its display line is
    // the last but one.
    EXPECT_EQ(lines.end()[-2],
              "GameAnalytics: TesselAds [REWARDED] : Displayed -> Application Name : Crate Stack "
              "Platform: Amazon")
        << "the rewarded line is still written";
}

TEST_F(BridgeWithoutSetup, WithoutItsSetUpResourceTheBridgeSaysSoOnceAndSendsNothing) {
    EXPECT_FALSE(analytics->IsReady());
    // The fixture has already initialised the bridge once. This second attempt must not repeat the
    // warning, which is counted below.
    analytics->InitializeAnalytics();
    analytics->LevelWinEvent("2");
    analytics->CrossPromoAdDisplayed(AdTypes::VIDEO, "Crate Stack");
    EXPECT_EQ(t->logs().Count(engine::LogLevel::Warning, "Qu_GameAnalytics: the analytics set-up resource"),
              1);
    EXPECT_FALSE(platform::AnalyticsAgent::Get().IsInitialized());
    // The calls above must leave no trace, whether the events file is absent or merely empty.
    EXPECT_TRUE(Events().empty());
}
