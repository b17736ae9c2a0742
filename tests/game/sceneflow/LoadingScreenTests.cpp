#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Image.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/IAdFacade.h"
#include "game/sceneflow/FadeSystem.h"
#include "game/sceneflow/Lumo_LoadingScreen.h"
#include "game/sceneflow/Lumo_SFXController.h"
#include "tests/game/sceneflow/SceneflowFixtures.h"
#include "tests/game/support/GameTestSupport.h"

using engine::LogLevel;

namespace {

// What one frame of the loading screen looked like.
struct Frame {
    double at;      // real time at the end of the frame
    float dt;       // the frame's game time
    float progress; // of the background load, -1 before it started
    float fill;
    bool activating; // LevelLoadComplete
    std::string scene;
};

// The ad facade as the loading screen reaches it: each request with the frame it came in.
class RecordingFacade final : public IAdFacade {
public:
    std::vector<std::pair<std::string, std::size_t>> calls;
    const std::vector<Frame>* frames = nullptr;

    bool ShowAds(PlacementNames placementName) override {
        Note("ShowAds " + std::string(engine::EnumToString(placementName)));
        return true;
    }
    void ShowBanner(PlacementNames) override { Note("ShowBanner"); }
    void HideBanner() override { Note("HideBanner"); }
    void ShowCrosspromoNativeAd() override { Note("ShowCrosspromoNativeAd"); }
    void HideCrosspromoNativeAd() override { Note("HideCrosspromoNativeAd"); }

private:
    void Note(std::string call) { calls.emplace_back(std::move(call), frames->size()); }
};

// A boot scene with the shipped sound controller (menu music playing), then the shipped loading
// screen on its way to an empty destination.
class Loading : public ::testing::Test {
protected:
    Loading() {
        content.Scene("Boot", sceneflowtest::SoundControllerScene());
        for (const char* name : {"GamePlay", "LevelSelection", "MainMenu"}) {
            content.EmptyScene(name);
        }
    }

    void Start(Scenes destination, const engine::JsonValue& loadingScene, double frameSeconds = 1.0 / 60.0) {
        content.Scene("LoadingScreen", sceneflowtest::Text(loadingScene));
        auto options = content.Options();
        options.frameSeconds = frameSeconds;
        t = std::make_unique<engine::testkit::TestWorld>(options);
        ads.frames = &frames;
        IAdFacade::SetForThisWorld(&ads);
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Boot"));
        Lumo_SFXController::Instance()->PlayMusicLoop(SoundType::MenusMusic);
        GameManager::Instance().NextSceneToLoad = destination;
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("LoadingScreen"));
    }
    void Start(Scenes destination) { Start(destination, sceneflowtest::ShippedScene("LoadingScreen")); }

    static Lumo_LoadingScreen* Screen() { return engine::FindObjectOfType<Lumo_LoadingScreen>(); }
    // Steps until the destination is active (or `seconds` ran out), recording every frame.
    void RunToDestination(double seconds = 15.0) {
        const double end = engine::Time::realtimeSinceStartup() + seconds;
        while (engine::Time::realtimeSinceStartup() < end) {
            t->Step();
            Lumo_LoadingScreen* screen = Screen();
            if (screen == nullptr) {
                frames.push_back({engine::Time::realtimeSinceStartup(), engine::Time::deltaTime(), 1.0f, 1.0f,
                                  true, engine::SceneManager::GetActiveScene().name()});
                return;
            }
            frames.push_back({engine::Time::realtimeSinceStartup(), engine::Time::deltaTime(),
                              screen->Async ? screen->Async->progress() : -1.0f,
                              screen->LoadingBarFill->fillAmount(), screen->LevelLoadComplete,
                              engine::SceneManager::GetActiveScene().name()});
        }
    }
    std::size_t FirstActivating() const {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].activating) {
                return i;
            }
        }
        return frames.size();
    }

    gametest::ScratchContent content;
    std::vector<Frame> frames;
    RecordingFacade ads;
    std::unique_ptr<engine::testkit::TestWorld> t;
};

} // namespace

TEST_F(Loading, TheBarFollowsTheLoadThenRacesToFullAndActivationStartsOnceItIsFull) {
    Start(Scenes::LevelSelection);
    t->Step();
    EXPECT_TRUE(engine::GameObject::Find("LoadingCanvas/LoadingBar") != nullptr);
    EXPECT_EQ(engine::GameObject::Find("LoadingCanvas/LoadingIcon"), nullptr) << "only the bar is shown";
    RunToDestination();
    ASSERT_EQ(frames.back().scene, "LevelSelection");

    // Nothing moves during the delay (3 s of game time), nor in the frame the load is started.
    std::size_t loadFrame = 0;
    while (frames[loadFrame].progress < 0.9f) {
        EXPECT_EQ(frames[loadFrame].fill, 0.0f);
        ++loadFrame;
    }
    EXPECT_NEAR(frames[loadFrame].at, 3.0, 0.05);
    // Following the progress: each frame closes the gap to it by the frame's share of a second.
    float previous = 0.0f;
    std::size_t i = loadFrame;
    for (; previous < 0.8f; ++i) {
        ASSERT_EQ(frames[i].progress, 0.9f) << "held back at 0.9";
        EXPECT_NEAR(frames[i].fill, previous + (0.9f - previous) * frames[i].dt, 1e-6f) << "frame " << i;
        EXPECT_FALSE(frames[i].activating);
        previous = frames[i].fill;
    }
    // Racing: five times faster, to 1.
    for (; previous < 0.98f; ++i) {
        EXPECT_NEAR(frames[i].fill, previous + (1.0f - previous) * 5.0f * frames[i].dt, 1e-6f)
            << "frame " << i;
        previous = frames[i].fill;
    }
    EXPECT_EQ(FirstActivating(), i - 1) << "activation starts in the frame the bar reaches 0.98";
    // The fade is asked for at once; the destination comes one second of game time later.
    const Frame& activated = frames[FirstActivating()];
    EXPECT_NEAR(frames.back().at - activated.at, 1.0 + 2.0 / 60.0, 1.5 / 60.0);
    EXPECT_EQ(t->logs().Count(LogLevel::Warning), 0);

    // The placement's ad and the native house ad as the screen starts; both hidden as it hands over.
    using Call = std::pair<std::string, std::size_t>;
    EXPECT_EQ(ads.calls, (std::vector<Call>{{"ShowAds LoadingScreen", 0},
                                            {"ShowCrosspromoNativeAd", 0},
                                            {"HideCrosspromoNativeAd", FirstActivating()},
                                            {"HideBanner", FirstActivating()}}));
}

TEST_F(Loading, AFrameLongerThanAFifthOfASecondFillsTheBarAtOnce) {
    for (double frameSeconds : {0.2, 0.25, 0.3, 0.5}) {
        SCOPED_TRACE(frameSeconds);
        frames.clear();
        Start(Scenes::LevelSelection, sceneflowtest::ShippedScene("LoadingScreen"), frameSeconds);
        RunToDestination(30.0);
        ASSERT_EQ(frames.back().scene, "LevelSelection");
        const std::size_t first = FirstActivating();
        ASSERT_LT(first, frames.size());
        ASSERT_GT(first, 0u);
        EXPECT_GE(frames[first - 1].fill, 0.8f) << "the frame before raced from at least 0.8";
        const bool oneRaceFrame = frames[first].dt * 5.0f >= 1.0f;
        if (oneRaceFrame) {
            EXPECT_EQ(frames[first].fill, 1.0f) << "exactly full";
            EXPECT_LT(frames[first - 1].fill, 0.98f) << "full in one frame from below";
        }
        EXPECT_GE(frames[first].fill, 0.98f);
        t.reset();
    }
}

TEST_F(Loading, TheIconTypeShowsOnlyTheIconButTheHiddenBarStillDecides) {
    engine::JsonValue scene = sceneflowtest::ShippedScene("LoadingScreen");
    sceneflowtest::SetField(scene, "Lumo_LoadingScreen", "LoadingType", "Icon");
    Start(Scenes::LevelSelection, scene);
    t->Step();
    EXPECT_NE(engine::GameObject::Find("LoadingCanvas/LoadingIcon"), nullptr);
    EXPECT_EQ(engine::GameObject::Find("LoadingCanvas/LoadingBar"), nullptr);
    const float angleBefore =
        engine::GameObject::Find("LoadingCanvas/LoadingIcon")->transform().localEulerAngles().z;
    t->RunFor(0.25);
    EXPECT_NE(engine::GameObject::Find("LoadingCanvas/LoadingIcon")->transform().localEulerAngles().z,
              angleBefore)
        << "the icon spins";
    RunToDestination();
    EXPECT_EQ(frames.back().scene, "LevelSelection");
    const std::size_t first = FirstActivating();
    ASSERT_LT(first, frames.size());
    EXPECT_GE(frames[first].fill, 0.98f) << "the hidden bar's fill started the activation";
    EXPECT_EQ(t->logs().Count(LogLevel::Warning), 0);
}

TEST_F(Loading, OnlyTheWayIntoGamePlayCrossFadesTheMusic) {
    struct Case {
        Scenes destination;
        const char* musicAfter;
        bool menuMusicFlag;
    };
    for (const Case& c : {Case{Scenes::GamePlay, "Quorvane/Sounds/GamePlayMusic", false},
                          Case{Scenes::LevelSelection, "Quorvane/Sounds/MenuMusic", true},
                          Case{Scenes::MainMenu, "Quorvane/Sounds/MenuMusic", true}}) {
        SCOPED_TRACE(c.musicAfter);
        frames.clear();
        Start(c.destination);
        RunToDestination();
        ASSERT_EQ(frames.back().scene, engine::EnumToString(c.destination));
        t->RunFor(2.5); // both legs of a cross-fade are over by now
        Lumo_SFXController* sfx = Lumo_SFXController::Instance();
        EXPECT_EQ(sfx->BGAudioSource->clip->resourcePath, c.musicAfter);
        EXPECT_EQ(sfx->Initialized, c.menuMusicFlag);
        EXPECT_FLOAT_EQ(sfx->BGAudioSource->volume,
                        c.menuMusicFlag ? sfx->MenusMusicVolume : sfx->GamePlayVolume);
        t.reset();
    }
}

TEST_F(Loading, WithTheGameStoppedTheScreenWaits) {
    // Stopped from the start: the delay never ends. Stopped once activation has been asked for:
    // the one second before activation never ends.
    for (bool stopBeforeTheDelay : {true, false}) {
        SCOPED_TRACE(stopBeforeTheDelay);
        frames.clear();
        Start(Scenes::LevelSelection);
        if (stopBeforeTheDelay) {
            engine::Time::SetTimeScale(0.0f);
        } else {
            ASSERT_TRUE(t->RunUntil([] { return Screen()->LevelLoadComplete; }, 15.0));
            engine::Time::SetTimeScale(0.0f);
        }
        t->RunFor(20.0);
        EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "LoadingScreen");
        EXPECT_EQ(Screen()->Async == nullptr, stopBeforeTheDelay);
        engine::Time::SetTimeScale(1.0f); // the game controller restores it before it leaves a level
        RunToDestination();
        EXPECT_EQ(frames.back().scene, "LevelSelection");
        t.reset();
    }
}

TEST_F(Loading, TheFaderStaysBlackFromTheCoverUntilTheLoadedSceneIsInPlace) {
    Start(Scenes::LevelSelection);
    ASSERT_TRUE(t->RunUntil([] { return Screen()->LevelLoadComplete; }, 15.0));
    const auto alpha = [] {
        return FadeSystem::Instance()->GetComponentInChildren<engine::Image>()->color.a;
    };
    // Covered within the fade-out (0.4 s of real time), while the loading scene is still in place.
    ASSERT_TRUE(t->RunUntil([&] { return alpha() >= 1.0f; }, 1.0));
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "LoadingScreen");
    // Black in every frame the loading scene is still in place: the bar never shows again. The
    // fade-in starts with the first frame of the new scene.
    int blackFrames = 0;
    for (t->Step(); engine::SceneManager::GetActiveScene().name() == "LoadingScreen"; t->Step()) {
        ASSERT_FLOAT_EQ(alpha(), 1.0f) << "after " << blackFrames << " black frames";
        ++blackFrames;
        ASSERT_LT(blackFrames, 120);
    }
    EXPECT_GT(alpha(), 0.9f) << "the new scene's first frame starts clearing";
    EXPECT_GT(blackFrames, 30) << "about 0.6 s of the one-second wait is spent covered";
    // Then it clears, on the new scene.
    ASSERT_TRUE(t->RunUntil([&] { return alpha() <= 0.0f; }, 1.0));
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "LevelSelection");
    EXPECT_FALSE(FadeSystem::Instance()->IsHoldingCovered());
}
