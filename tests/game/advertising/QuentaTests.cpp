#include <memory>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/Quenta.h"
#include "game/foundation/SharedUtils.h"
#include "tests/game/support/GameTestSupport.h"

using engine::GameObject;
using engine::LogLevel;

namespace {

class Controller : public ::testing::Test {
protected:
    Controller() {
        content.EmptyScene("Menu");
        content.EmptyScene("Level");
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("Menu"));
        SharedUtils::EnableLogs = true;
    }

    Quenta* Create(bool timer, float seconds) {
        QuSettings::Instance().EnableTimer = timer;
        QuSettings::Instance().TimerValue = seconds;
        return GameObject::Create("Quenta")->AddComponent<Quenta>();
    }

    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
};

} // namespace

TEST_F(Controller, TheAdTimerWindowRunsInRealTime) {
    engine::Time::SetTimeScale(0.0f); // a paused game does not stretch the window
    Quenta* quenta = Create(true, 20.0f);
    EXPECT_EQ(Quenta::Instance(), quenta);
    EXPECT_FALSE(Quenta::CanShowAd());
    t->RunFor(19.5);
    EXPECT_FALSE(Quenta::CanShowAd());
    t->RunFor(0.6);
    EXPECT_TRUE(Quenta::CanShowAd());
}

TEST_F(Controller, ADisabledTimerNeverCloses) {
    Quenta* quenta = Create(false, 20.0f);
    EXPECT_TRUE(Quenta::CanShowAd());
    quenta->ResetAdTimer();
    EXPECT_TRUE(Quenta::CanShowAd());
}

TEST_F(Controller, ResetStartsANewWindowAndTheFirstTaskToEndOpensIt) {
    Quenta* quenta = Create(true, 10.0f);
    t->RunFor(10.1);
    ASSERT_TRUE(Quenta::CanShowAd());
    quenta->ResetAdTimer();
    EXPECT_FALSE(Quenta::CanShowAd());
    t->RunFor(6.0);
    quenta->ResetAdTimer(); // the first window's task is still waiting
    t->RunFor(4.1);
    EXPECT_TRUE(Quenta::CanShowAd()) << "the earlier task ended the window";
    t->RunFor(6.0);
    EXPECT_TRUE(Quenta::CanShowAd());
}

TEST_F(Controller, ASecondControllerDestroysItselfAndTheFirstLivesAcrossSceneLoads) {
    Quenta* first = Create(true, 5.0f);
    GameObject* second = GameObject::Create("Quenta (2)");
    second->AddComponent<Quenta>();
    EXPECT_EQ(Quenta::Instance(), first);
    EXPECT_EQ(GameObject::Find("Quenta (2)"), nullptr) << "gone for lookups at once";

    engine::SceneManager::LoadScene("Level");
    t->Step();
    ASSERT_EQ(engine::SceneManager::GetActiveScene().name(), "Level");
    EXPECT_EQ(Quenta::Instance(), first);
    t->RunFor(5.1);
    EXPECT_TRUE(Quenta::CanShowAd()) << "its timer kept running across the load";
}

TEST_F(Controller, WithoutAControllerNoAdMayShow) {
    EXPECT_EQ(Quenta::Instance(), nullptr);
    EXPECT_FALSE(Quenta::CanShowAd());
}

TEST_F(Controller, InterstitialsAreRefusedInsideTheWindowAndUnavailableAfterIt) {
    Quenta* quenta = Create(true, 20.0f);
    t->RunFor(10.0);
    EXPECT_FALSE(quenta->ShowInterstitial());
    EXPECT_FALSE(quenta->ShowCrosspromoInterstitialVideo());
    EXPECT_FALSE(quenta->ShowCrosspromoInterstitial());
    EXPECT_EQ(gametest::QuLines(t->logs()),
              (std::vector<std::string>{"Cannot show interstitial before 30 seconds !",
                                        "Cannot show crosspromo interstitial before 30 seconds !",
                                        "Cannot show crosspromo interstitial before 30 seconds !"}));
    EXPECT_EQ(t->logs().Count(LogLevel::Error), 0);

    t->RunFor(10.1);
    EXPECT_FALSE(quenta->ShowInterstitial());
    EXPECT_EQ(
        t->logs().Count(LogLevel::Error, "Quenta.ShowInterstitial: the mediation layer is not available"), 1);
    quenta->Initialize();
    EXPECT_EQ(t->logs().Count(LogLevel::Error, "Quenta.Initialize: the mediation layer is not available"), 1);
    EXPECT_FALSE(quenta->IsInitialized);
}
