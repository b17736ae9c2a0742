// Plays the shipped gameplay scene in a real window (under Xvfb in CI) with scripted taps, and checks
// the pixels of what a player sees: the brief, the running level, the pause screen and, at the end
// of a level played from its brief to its last objective, the result panel with its rewards.
// With LUMO_GAMEPLAY_SHOTS=<folder> every checked frame is also written there as a PNG.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/SceneManager.h"
#include "engine/render/PngWriter.h"
#include "engine/render/RenderService.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiRenderer.h"
#include "engine/render/Window.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/UIInput.h"
#include "engine/util/AtomicFile.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/SaveData.h"
#include "game/gameplay/Lumo_GameController.h"
#include "platform/native/StoreReview.h"
#include "tests/game/support/GameTestSupport.h"

namespace {

// One captured picture, stored row by row with four bytes to a pixel. The coordinates in the tests
// are absolute pixels of the 1280 by 720 window.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // (x, y) from the top-left corner.
    glm::ivec3 At(int x, int y) const {
        // x must be below width and y below height. In a frame 1280 wide, (640, 190) is pixel 190
        // * 1280 + 640 = 243840, so its red byte is at 975360. The fourth byte, alpha, is left out
        // of the result.
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // Pixels of the box (x0, y0)-(x1, y1) that `match` accepts.
    template <class F> int Count(int x0, int y0, int x1, int y1, F match) const {
        int n = 0;
        // The right and bottom edges are excluded, so the box (500, 30)-(960, 90) holds 460 * 60 =
        // 27600 pixels.
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += match(At(x, y)) ? 1 : 0;
            }
        }
        return n;
    }
};

// The tolerance bounds the sum of the three channel differences, not each one. Against {33, 41,
// 61}, the colour {38, 46, 65} differs by 5 + 5 + 4 = 14 and still passes, while one step more
// fails.
bool Near(glm::ivec3 got, glm::ivec3 want, int tolerance = 14) {
    return std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b) <= tolerance;
}

// A windowed world (the review prompt shows itself only with a window) on the manual clock.
class Windowed : public ::testing::Test {
protected:
    // Builds from the outside in: window, scratch content and data folder, world, renderer, then
    // the interface renderer that draws through it. The render service is attached last, when
    // everything it needs exists.
    void SetUp() override {
        std::string why;
        window = engine::Window::Open(1280, 720, "gameplay render test", &why);
        ASSERT_TRUE(window) << "no window: " << why << " (the test runs under xvfb-run)";
        for (const char* name : {"LevelSelection", "LoadingScreen"}) {
            content.EmptyScene(name);
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-gameplay-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so the string must be
        // writable and holds the real folder name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        data = pattern;
        engine::WorldConfig config;
        config.contentRoot = content.Root();
        config.persistentDataPath = data;
        config.headless = false;
        // Each step advances the game by a sixtieth of a second however long drawing takes, so
        // waits can be counted in frames.
        config.clock = std::make_shared<engine::ManualClock>(1.0 / 60.0);
        world = std::make_unique<engine::World>(std::move(config));
        renderer = std::make_unique<engine::Renderer>();
        ui = std::make_unique<engine::UiRenderer>(
            *renderer, engine::testkit::SourcePath("content/fonts/DejaVuSans.ttf"));
        // The interface is drawn from the renderer's overlay hook, so captured frames contain the
        // panels.
        renderer->overlay = [this](int w, int h) { ui->Draw(w, h); };
        service = &world->Service<engine::RenderService>();
        service->Attach(renderer.get(), window->width(), window->height());
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the service may never
        // have been fetched. It belongs to the world, so it has to be detached before the world is
        // reset.
        if (service != nullptr) {
            service->Detach();
        }
        world.reset();
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(data, ec);
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            world->Step();
        }
    }
    // Adding a half rounds to the nearest whole frame: 1.5 seconds is 90 steps and 5 seconds is
    // 300.
    void RunFor(double seconds) { Step(static_cast<int>(seconds * 60.0 + 0.5)); }
    void Press(const std::string& path) {
        // A failed assertion leaves only this helper, and the test goes on with its next line. The
        // step after a successful press gives the scene a frame to react.
        ASSERT_TRUE(engine::UIInput::PressButton("GamePlayCanvas/" + path)) << path;
        Step();
    }
    // The capture has to be requested before the step that draws it, so each shot also moves the
    // game on by one frame. The picture is copied out of the service, so a later shot does not
    // change an earlier Frame.
    Frame Shot(const std::string& name) {
        service->CaptureNextFrame();
        Step();
        Frame f{service->capturedWidth, service->capturedHeight, service->captured};
        if (const char* folder = std::getenv("LUMO_GAMEPLAY_SHOTS")) {
            engine::WritePng(std::filesystem::path(folder) / (name + ".png"), f.width, f.height, f.rgba);
        }
        return f;
    }
    // The session values go in before the load, as the scene starts from them. A failed load ends
    // only this method, which is why callers can ask HasFatalFailure afterwards.
    void StartLevel(int level, GameMode mode = GameMode::LevelMode) {
        GameManager::Instance().SessionStartScene = Scenes::LevelSelection;
        GameManager::Instance().CurrentLevel = level;
        GameManager::Instance().CurrentGameMode = mode;
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay"));
        RunFor(1.0); // the fade in
    }

    // Members are destroyed in reverse order, so the interface renderer goes before the renderer
    // it refers to, and the renderer before the window. Keep that order when adding members.
    gametest::ScratchContent content{true};
    std::filesystem::path data;
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::World> world;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::UiRenderer> ui;
    engine::RenderService* service = nullptr;
};

const glm::ivec3 kWindow{33, 41, 61}; // the panels' window colour, over the dimmed game
const glm::ivec3 kGreen{56, 173, 92}; // go-on buttons
const glm::ivec3 kCoin{255, 200, 50}; // the coin icon's face

} // namespace

// Follows one win through the real buttons: brief, play, pause, settings, two deliveries, review
// card, rewards. Each shot relies on the state the previous press left behind, so steps cannot be
// moved around freely.
TEST_F(Windowed, ALevelPlayedFromItsBriefToTheEndShowsItsResultAndRewards) {
    content.Scene("GamePlay", engine::ReadFile(engine::testkit::SourcePath(
                                                   "tests/game/gameplay/content/DemoGamePlay.scene.json"))
                                  .value());
    StartLevel(1);
    if (HasFatalFailure()) {
        return;
    }
    const Frame brief = Shot("1-brief");
    ASSERT_EQ(brief.width, 1280);
    EXPECT_TRUE(Near(brief.At(640, 190), kWindow)) << "the brief's window";
    EXPECT_TRUE(Near(brief.At(525, 475), kGreen)) << "its Start button";
    // Counting bright pixels shows that text is there without tying the test to its exact glyphs.
    // The box holds 680 * 200 = 136000 pixels, of which more than 1500 must be light.
    EXPECT_GT(
        brief.Count(300, 250, 980, 450, [](glm::ivec3 c) { return c.r > 200 && c.g > 200 && c.b > 200; }),
        1500)
        << "the brief's text";

    Press("LevelBrief/Window/PlayButton");
    RunFor(1.5);
    const Frame playing = Shot("2-playing");
    EXPECT_GT(
        playing.Count(500, 30, 960, 90, [](glm::ivec3 c) { return c.r > 200 && c.g > 200 && c.b > 200; }),
        300)
        << "the objective line's text";
    EXPECT_GT(
        playing.Count(1090, 30, 1250, 100, [](glm::ivec3 c) { return c.r > 200 && c.g > 200 && c.b > 200; }),
        300)
        << "the timer's digits";
    EXPECT_TRUE(Near(playing.At(400, 670), kGreen)) << "the player's Deliver button";

    Press("HUD/PauseButton");
    const Frame paused = Shot("3-paused");
    EXPECT_TRUE(Near(paused.At(640, 140), kWindow)) << "the pause window";
    EXPECT_TRUE(Near(paused.At(485, 180), kGreen)) << "Resume";
    EXPECT_TRUE(Near(paused.At(300, 660), {41, 46, 61})) << "the banner's slot along the bottom";
    EXPECT_TRUE(Near(paused.At(100, 660), {13, 15, 23})) << "on its own strip, over the player's controls";
    // Settings are opened from the pause screen and saved before Resume is pressed, so this also
    // covers the way back to the pause screen.
    Press("PauseScreen/Window/SettingsButton");
    Shot("4-settings");
    Press("SettingsPanel/Window/SaveButton");
    Shot("4b-paused-after-settings");
    Press("PauseScreen/Window/ResumeButton");

    Press("ControlsRowan/Deliver");
    RunFor(0.5);
    Shot("5-second-objective");
    Press("ControlsRowan/Deliver");
    // The second delivery completes the last objective. Five seconds leave room for the delay
    // before the result and for the review prompt on top of it.
    RunFor(5.0);
    const Frame result = Shot("6-level-complete");
    EXPECT_TRUE(platform::StoreReview::IsPromptShown()) << "level 1 asks for a review";
    EXPECT_TRUE(Near(result.At(640, 300), {247, 247, 242})) << "the review card, over the result";
    // The prompt sits outside GamePlayCanvas, so the Press helper, which adds that prefix, cannot
    // reach it. It has to be closed before the next shot because its card covers the result.
    ASSERT_TRUE(engine::UIInput::PressButton("StoreReviewPrompt/Card/NotNow"));
    Step(2);
    EXPECT_FALSE(platform::StoreReview::IsPromptShown());
    const Frame rewards = Shot("7-level-complete-rewards");
    EXPECT_TRUE(Near(rewards.At(300, 130), kWindow)) << "the result window";
    EXPECT_GT(
        rewards.Count(400, 140, 880, 195, [](glm::ivec3 c) { return c.g > 180 && c.r < 160 && c.b < 160; }),
        400)
        << "the green title";
    // The box is 72 by 72, or 5184 pixels. The wider tolerance of 40 takes in shades near the
    // coin's face colour, and over 1000 pixels must match.
    EXPECT_GT(rewards.Count(384, 274, 456, 346, [](glm::ivec3 c) { return Near(c, kCoin, 40); }), 1000)
        << "the coin icon of the rewards";
    EXPECT_GT(
        rewards.Count(740, 280, 920, 340, [](glm::ivec3 c) { return c.r > 200 && c.g > 160 && c.b < 120; }),
        150)
        << "the coin amount";
    EXPECT_TRUE(Near(rewards.At(790, 520), kGreen)) << "Next";
    // Only a few of the level's 90 seconds have been played, so the share of time left is well
    // inside the window from 50 to 100 that pays 100 coins.
    EXPECT_EQ(SaveData::Instance.Get()->Coins, 100);
}

// Plays three sessions in one world, reloading the scene for each: a loss, the last level, and
// survival.
TEST_F(Windowed, EveryOtherPanelOfTheScreenDraws) {
    content.Scene("GamePlay", engine::ReadFile(engine::testkit::SourcePath(
                                                   "tests/game/gameplay/content/DemoGamePlay.scene.json"))
                                  .value());
    // A loss with its reason.
    StartLevel(2);
    if (HasFatalFailure()) {
        return;
    }
    Press("LevelBrief/Window/PlayButton");
    Press("ControlsBoxTruck/Crash");
    // The reason panel stands only between the loss and the result, so it is captured at once. The
    // four seconds that follow bring up the failed panel.
    const Frame reason = Shot("8-reason");
    EXPECT_GT(reason.Count(370, 300, 480, 410, [](glm::ivec3 c) { return c.r > 180 && c.g < 90; }), 1500)
        << "the crash icon";
    RunFor(4.0);
    const Frame failed = Shot("9-level-failed");
    EXPECT_GT(failed.Count(400, 140, 880, 195, [](glm::ivec3 c) { return c.r > 200 && c.g < 140; }), 400)
        << "the red title";
    // The tutorial's first step, then the last level's game-complete panel.
    StartLevel(3);
    Press("LevelBrief/Window/PlayButton");
    RunFor(1.0);
    const Frame tip = Shot("10-tutorial");
    EXPECT_TRUE(Near(tip.At(390, 250), {247, 247, 240})) << "the first tip's card";
    // Level 3 has two objectives, and reporting both directly ends it without its buttons. As the
    // scene's last level it leads to the game-complete panel.
    GameManager::Instance().ObjectiveComplete();
    GameManager::Instance().ObjectiveComplete();
    RunFor(5.0);
    ASSERT_TRUE(platform::StoreReview::IsPromptShown()) << "level 3 is a multiple of the rate counter";
    ASSERT_TRUE(engine::UIInput::PressButton("StoreReviewPrompt/Card/Rate"));
    // The prompt must be gone before the shot, because the title and coins are read from the
    // result beneath it.
    Step(2);
    const Frame complete = Shot("11-game-complete");
    EXPECT_GT(
        complete.Count(400, 140, 880, 195, [](glm::ivec3 c) { return c.r > 200 && c.g > 150 && c.b < 120; }),
        400)
        << "the golden title";
    EXPECT_GT(
        complete.Count(800, 280, 920, 340, [](glm::ivec3 c) { return c.r > 200 && c.g > 160 && c.b < 120; }),
        150)
        << "the coins of a level without a clock (30)";
    // Survival: its brief and its timer.
    StartLevel(1, GameMode::SurvivalMode);
    const Frame survivalBrief = Shot("12-survival-brief");
    EXPECT_TRUE(Near(survivalBrief.At(640, 190), kWindow)) << "the survival brief";
    Press("LevelBrief/Window/PlayButton");
    RunFor(2.0);
    const Frame survival = Shot("13-survival");
    EXPECT_GT(
        survival.Count(1090, 30, 1250, 100, [](glm::ivec3 c) { return c.r > 200 && c.g > 200 && c.b > 200; }),
        300)
        << "the survival countdown";
    // This is the box that had to hold over 300 light pixels in level mode. Zero is exact, so
    // anything light drawn there in survival, not just an objective, makes the check fail.
    EXPECT_EQ(
        survival.Count(500, 30, 960, 90, [](glm::ivec3 c) { return c.r > 200 && c.g > 200 && c.b > 200; }), 0)
        << "and no objective line";
}
