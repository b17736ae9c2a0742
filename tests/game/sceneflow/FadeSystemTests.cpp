/*
 * Plays fades in a test world and checks what a player would see: the overlay image's alpha and
 * the active scene, recorded frame by frame. A test builds a FadeSystem, asks it for a scene (or
 * for none), and lets Run() step real time while filling `frames`; a scene listener fills `loads`
 * on the side. The checks then read both lists: the sequence of loads, the peak and final alpha,
 * and whether the screen was covered before a change. Both lists grow over the whole test, so a
 * second Run() adds to the first.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Image.h"
#include "game/foundation/SharedUtils.h"
#include "game/sceneflow/FadeSystem.h"
#include "tests/game/support/GameTestSupport.h"

using engine::GameObject;
using engine::LogLevel;

namespace {

// What the player sees in one frame: how covered the screen is, and which scene is in place.
struct Frame {
    float alpha;
    std::string scene;
};

class Fade : public ::testing::Test {
protected:
    // The scenes are written before the world is built from the content's options. Menu is loaded
    // before the listener is added, so `loads` starts empty and lists only the changes a test
    // causes.
    Fade() {
        for (const char* name : {"Menu", "Levels", "Play"}) {
            content.EmptyScene(name);
        }
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("Menu"));
        engine::SceneManager::activeSceneChanged().Add(
            [this](engine::Scene, engine::Scene to) { loads.push_back(to.name()); });
    }

    // The orientation is set before the component is added, because the matching fader is already
    // a child when AddComponent returns, with no frame in between.
    FadeSystem* Create(Orientation orientation = Orientation::Landscape) {
        SharedUtils::GameOrientation = orientation;
        return GameObject::Create("FadeSystem")->AddComponent<FadeSystem>();
    }

    static engine::Image* Overlay() {
        return FadeSystem::Instance()->GetComponentInChildren<engine::Image>();
    }
    static float Alpha() { return Overlay()->color.a; }

    // Steps `seconds` of frames, recording each.
    void Run(double seconds) {
        // Real time keeps the loop ending even with the time scale at 0. The 1e-9 absorbs
        // rounding: if the summed frame times land a hair below the target, no extra frame is run.
        const double end = engine::Time::realtimeSinceStartup() + seconds - 1e-9;
        while (engine::Time::realtimeSinceStartup() < end) {
            t->Step();
            frames.push_back({Alpha(), engine::SceneManager::GetActiveScene().name()});
        }
    }

    // The scene may change only while the screen is fully covered.
    void ExpectEveryChangeBehindACoveredScreen() const {
        // Starts at 1 since a change is judged by the frame before it: the first frame of the new
        // scene may already be clearing. Alphas 1.0 (Menu) then 0.95 (Levels) pass; 0.9 (Menu)
        // then 1.0 (Levels) fail.
        for (std::size_t i = 1; i < frames.size(); ++i) {
            if (frames[i].scene != frames[i - 1].scene) {
                EXPECT_FLOAT_EQ(frames[i - 1].alpha, 1.0f)
                    << "scene changed to " << frames[i].scene << " at frame " << i;
            }
        }
    }
    float MaxAlpha() const {
        float m = 0.0f;
        for (const Frame& f : frames) {
            m = std::max(m, f.alpha);
        }
        return m;
    }

    // Declared before the world so that it outlives it: members are destroyed in reverse order.
    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
    std::vector<Frame> frames;
    std::vector<std::string> loads;
};

} // namespace

TEST_F(Fade, ASceneChangeHappensBehindTheCoveredScreenAndTheFaderLivesOn) {
    Create();
    // Kept from before the load to compare addresses afterwards; an equal pointer means the
    // overlay was not replaced during the scene change.
    engine::Image* overlay = Overlay();
    FadeSystem::Instance()->LoadScene("Levels");
    Run(1.0);
    EXPECT_EQ(loads, std::vector<std::string>{"Levels"});
    EXPECT_FLOAT_EQ(MaxAlpha(), 1.0f);
    EXPECT_EQ(frames.back().alpha, 0.0f) << "uncovered again";
    ExpectEveryChangeBehindACoveredScreen();
    EXPECT_EQ(Overlay(), overlay) << "the fade-in played on the fader that faded out";
    EXPECT_TRUE(FadeSystem::Instance()->OnSceneLoaded.Empty());
}

TEST_F(Fade, NoNameFadesOutAndInWithoutALoad) {
    Create();
    FadeSystem::Instance()->LoadScene(std::nullopt);
    // Even without a name the request registers one completion handler, which must be gone again
    // once the fade is over.
    EXPECT_EQ(FadeSystem::Instance()->OnSceneLoaded.Count(), 1u);
    Run(1.0);
    EXPECT_TRUE(loads.empty());
    EXPECT_FLOAT_EQ(MaxAlpha(), 1.0f);
    EXPECT_EQ(frames.back().alpha, 0.0f);
    EXPECT_TRUE(FadeSystem::Instance()->OnSceneLoaded.Empty());
}

TEST_F(Fade, ANameThenNoNameBeforeTheScreenIsCoveredLoadsTheSceneOnce) {
    Create();
    FadeSystem::Instance()->LoadScene("Levels");
    // Half of the 0.4 s fade-out, so the second request arrives while the screen is still partly
    // visible; the assertion guards that premise.
    Run(0.2);
    ASSERT_LT(Alpha(), 1.0f);
    FadeSystem::Instance()->LoadScene(std::nullopt);
    EXPECT_EQ(FadeSystem::Instance()->OnSceneLoaded.Count(), 2u) << "the completion handler will run twice";
    Run(1.2);
    // Two handlers run but one load is expected: the first run uses up the pending name, and the
    // second finds none.
    EXPECT_EQ(loads, std::vector<std::string>{"Levels"});
    EXPECT_TRUE(FadeSystem::Instance()->OnSceneLoaded.Empty());
    EXPECT_EQ(frames.back().alpha, 0.0f) << "the second run only asked for the fade-in again";
    ExpectEveryChangeBehindACoveredScreen();
}

TEST_F(Fade, ALaterNameReplacesAPendingOne) {
    Create();
    FadeSystem::Instance()->LoadScene("Levels");
    Run(0.2);
    FadeSystem::Instance()->LoadScene("Play");
    Run(1.2);
    // Levels must not show up even briefly: the listener would have recorded it ahead of Play.
    EXPECT_EQ(loads, std::vector<std::string>{"Play"});
    EXPECT_EQ(frames.back().scene, "Play");
    ExpectEveryChangeBehindACoveredScreen();
}

TEST_F(Fade, ASecondFadeSystemDestroysItselfAndTheFirstKeepsWorking) {
    FadeSystem* first = Create();
    GameObject* second = GameObject::Create("FadeSystem (2)");
    second->AddComponent<FadeSystem>();
    EXPECT_EQ(FadeSystem::Instance(), first);
    EXPECT_EQ(GameObject::Find("FadeSystem (2)"), nullptr) << "destroyed at once";
    t->Step();
    EXPECT_EQ(engine::FindObjectsOfType<FadeSystem>(true).size(), 1u);

    FadeSystem::Instance()->LoadScene("Levels");
    Run(1.0);
    // A second round through the same fader shows that the first left nothing behind; a leftover
    // handler or name could add an entry to `loads`.
    FadeSystem::Instance()->LoadScene("Play");
    Run(1.0);
    EXPECT_EQ(loads, (std::vector<std::string>{"Levels", "Play"}));
    EXPECT_EQ(FadeSystem::Instance(), first);
    ExpectEveryChangeBehindACoveredScreen();
}

TEST_F(Fade, TheFaderFollowsTheOrientationAndLoadsCleanly) {
    struct Case {
        Orientation orientation;
        const char* fader; // the instance of the prefab of that name
    };
    for (const Case& c : {Case{Orientation::Landscape, "Fader (Landscape)(Clone)"},
                          Case{Orientation::Portrait, "Fader (Portrait)(Clone)"}}) {
        SCOPED_TRACE(c.fader);
        // A world of its own for each case, because a FadeSystem left from the landscape pass
        // would make the portrait one destroy itself.
        engine::testkit::TestWorld own(content.Options());
        SharedUtils::GameOrientation = c.orientation;
        GameObject::Create("FadeSystem")->AddComponent<FadeSystem>();
        const auto children = FadeSystem::Instance()->transform().Children();
        // Fatal on a mismatch, since the next lines index children[0].
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0]->gameObject().name, c.fader);
        const engine::Animator* animator = FadeSystem::Instance()->GetComponentInChildren<engine::Animator>();
        ASSERT_NE(animator, nullptr);
        EXPECT_EQ(&animator->gameObject(), &children[0]->gameObject());
        EXPECT_EQ(Overlay()->color.a, 0.0f) << "the screen starts clear";
        // Forty frames without a request: the fader must not start playing on its own.
        own.Step(40);
        EXPECT_EQ(Overlay()->color.a, 0.0f);
        EXPECT_EQ(own.logs().Count(LogLevel::Error), 0);
        EXPECT_EQ(own.logs().Count(LogLevel::Warning), 0);
    }
}

TEST_F(Fade, FadesRunInRealTimeUnderAPausedGame) {
    Create();
    // Game time stands still from here, so a fade driven by it would never cover the screen and
    // the load would never come.
    engine::Time::SetTimeScale(0.0f);
    FadeSystem::Instance()->LoadScene("Levels");
    Run(1.0);
    EXPECT_EQ(loads, std::vector<std::string>{"Levels"});
    EXPECT_EQ(frames.back().alpha, 0.0f);
}

TEST_F(Fade, WithoutAFaderScenesStillChange) {
    // Content made with `false` offers no fader, as the logged error below confirms. Run() is not
    // used in this test because it reads the overlay's alpha after each step.
    gametest::ScratchContent bare(false);
    bare.EmptyScene("Menu");
    bare.EmptyScene("Levels");
    engine::testkit::TestWorld own(bare.Options());
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("Menu"));
    GameObject::Create("FadeSystem")->AddComponent<FadeSystem>();
    EXPECT_EQ(own.logs().Count(LogLevel::Error, "FadeSystem: the fader"), 1);
    FadeSystem::Instance()->LoadScene("Levels");
    // Two frames are far less than a fade-out, so the load cannot be waiting for a cover that will
    // never come.
    own.Step(2);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Levels");
    EXPECT_TRUE(FadeSystem::Instance()->OnSceneLoaded.Empty());
}
