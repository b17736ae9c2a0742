// Every menu screen and state drawn in a real window (under Xvfb in CI): a few pixels of each are
// checked, and with LUMO_SCREENSHOT_DIR set every frame is also written there as PNG, for people
// to look at.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "engine/render/PngWriter.h"
#include "engine/render/RenderService.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiRenderer.h"
#include "engine/render/Window.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/SaveData.h"
#include "game/menus/Lumo_MainMenu.h"
#include "game/menus/Lumo_PlayerSelection.h"
#include "game/menus/Lumo_StoreManager.h"
#include "platform/native/NativeApplication.h"
#include "platform/native/NativePanels.h"
#include "platform/native/NativeServices.h"
#include "tests/game/menus/MenusFixture.h"

using menustest::MenuWorld;

namespace {

// One captured picture: four bytes per pixel, rows from the top down.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // (x, y) from the top-left corner.
    glm::ivec3 At(int x, int y) const {
        // The casts come before the multiplication, so it is done in size_t. In a frame 1280 wide,
        // (470, 280) is pixel 280 * 1280 + 470 = 358870 and starts at byte 1435480. Nothing checks
        // the range, so the point must lie inside the frame.
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

// Gives each test a real window, a menu world and the renderers, attached to the world's render
// service. A test changes the menu's state, takes a picture with Shot and compares single pixels
// with ExpectNear.
class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        window = engine::Window::Open(1280, 720, "menu screens", &why);
        // A failure here leaves SetUp before the world exists, but TearDown still runs.
        ASSERT_TRUE(window) << "no window: " << why << " (the test runs under xvfb-run)";
        w = std::make_unique<MenuWorld>();
        // Native prompts are drawn as panels within the game, so they appear in the captured
        // frames and can be pressed by path.
        platform::NativeServices::Get().Policy().Prompts = platform::PromptMode::Panel;
        renderer = std::make_unique<engine::Renderer>();
        ui = std::make_unique<engine::UiRenderer>(
            *renderer, engine::testkit::SourcePath("content/fonts/DejaVuSans.ttf"));
        // The callback uses the ui member at each draw, so no frame may be drawn once ui is gone.
        renderer->overlay = [this](int width, int height) { ui->Draw(width, height); };
        Service().Attach(renderer.get(), window->width(), window->height());
    }
    void TearDown() override {
        // Without a world there is no service to detach from, and Service() itself requires one.
        if (w) {
            Service().Detach();
        }
        // Released after detaching and in the reverse order of dependence: ui was built on the
        // renderer, and the window that everything draws into goes last.
        ui.reset();
        renderer.reset();
        w.reset();
        window.reset();
    }
    static engine::RenderService& Service() {
        return engine::World::Require().Service<engine::RenderService>();
    }

    // Draws the next frame, keeps it under `name` when asked to, and returns it.
    Frame Shot(const std::string& name) {
        // Two frames let the latest change take effect. The capture is then requested before the
        // third step, because it applies to the next frame drawn.
        w->t().Step(2);
        Service().CaptureNextFrame();
        w->t().Step();
        // The pixels are copied, so a frame a test holds on to is not changed by later shots.
        Frame f{Service().capturedWidth, Service().capturedHeight, Service().captured};
        if (const char* dir = std::getenv("LUMO_SCREENSHOT_DIR")) {
            std::filesystem::create_directories(dir);
            engine::WritePng(std::filesystem::path(dir) / (name + ".png"), f.width, f.height, f.rgba,
                             nullptr);
        }
        return f;
    }

    // Allows a total difference of 30 over the three channels. For an expected 250, 153, 51, a
    // pixel of 240, 160, 45 differs by 10 + 7 + 6 = 23 and passes, while 230, 140, 51 differs by
    // 33 and fails.
    static void ExpectNear(const Frame& f, int x, int y, glm::ivec3 expected, const char* what) {
        const glm::ivec3 got = f.At(x, y);
        EXPECT_LE(std::abs(got.r - expected.r) + std::abs(got.g - expected.g) + std::abs(got.b - expected.b),
                  30)
            << what << " at (" << x << ", " << y << "): got " << got.r << "," << got.g << "," << got.b;
    }

    std::unique_ptr<engine::Window> window;
    std::unique_ptr<MenuWorld> w;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::UiRenderer> ui;
};

const glm::ivec3 kBackground{28, 41, 69}; // the menus' dark blue
const glm::ivec3 kOrange{250, 153, 51};   // the main action buttons
const glm::ivec3 kDialog{245, 245, 247};  // a native dialog's window

} // namespace

TEST_F(Screens, MainMenuAndItsPanels) {
    w->Load("MainMenu");
    Frame f = Shot("01-main-menu");
    // The pixel positions below are meant for this size, so a frame of another width ends the test
    // at once.
    ASSERT_EQ(f.width, 1280);
    ExpectNear(f, 640, 20, kBackground, "background above the title");
    ExpectNear(f, 470, 280, kOrange, "the play button");

    engine::FindObjectOfType<Lumo_MainMenu>()->OpenSettingsScreen();
    f = Shot("02-settings-panel");
    ExpectNear(f, 450, 480, {56, 173, 92}, "the save button");

    // Each panel is closed before the next one opens, so that it does not cover the spot being
    // checked.
    engine::FindObjectOfType<Lumo_MainMenu>()->CloseSettingsScreen();
    engine::FindObjectOfType<Lumo_MainMenu>()->OpenExitScreen();
    f = Shot("03-exit-panel");
    ExpectNear(f, 770, 440, {184, 64, 64}, "the quit button");

    engine::FindObjectOfType<Lumo_MainMenu>()->CloseExitScreen();
    engine::FindObjectOfType<Lumo_MainMenu>()->ShareGame();
    f = Shot("04-share-sheet");
    ExpectNear(f, 360, 230, kDialog, "the share sheet");
    // The sheet belongs to the native panels and not to the menu, so it is closed there, by the id
    // of the first open panel.
    platform::NativePanels::Get().Close(platform::NativePanels::Get().Open().front().Id);

    platform::NativeApplication::OpenURL("https://www.youtube.com/@palisto.games");
    f = Shot("05-address-toast");
    ExpectNear(f, 220, 640, {20, 21, 27}, "the toast at the bottom");
}

TEST_F(Screens, CoinStoreAndItsDialogs) {
    GameManager::Instance().InitializeGame();
    SaveData::Instance.Get()->Coins = 320;
    w->Load("MainMenu");
    Lumo_StoreManager::Instance()->OpenStore(false);
    Frame f = Shot("06-store");
    ExpectNear(f, 640, 110, {34, 41, 61}, "the store window");

    Lumo_StoreManager::Instance()->QueuePurchaseVirtualItem(2);
    f = Shot("07-store-confirmation");
    ExpectNear(f, 360, 230, kDialog, "the confirmation");
    // The path is taken from the panel opened last, which is the confirmation just queued.
    ASSERT_TRUE(MenuWorld::Press(platform::NativePanels::Get().Open().back().Path + "/Window/Purchase"));
    f = Shot("08-store-purchased");
    ExpectNear(f, 360, 230, kDialog, "the confirmation of the purchase");
    // Item 2 costs 300: 320 coins less 300 leave 20.
    EXPECT_EQ(SaveData::Instance.Get()->Coins, 20);
    ASSERT_TRUE(MenuWorld::Press(platform::NativePanels::Get().Open().back().Path + "/Window/Ok"));
    // The next item is tried with the 20 coins left, which gives the refusal picture. No pixel of
    // it is checked.
    Lumo_StoreManager::Instance()->QueuePurchaseVirtualItem(3);
    Shot("09-store-cannot-purchase");
}

TEST_F(Screens, LevelSelectionWithLockedLevels) {
    GameManager::Instance().InitializeGame();
    SaveData::Instance.Get()->Level = 3;
    w->Load("LevelSelection");
    const Frame f = Shot("10-level-selection");
    ExpectNear(f, 640, 20, kBackground, "background");
}

TEST_F(Screens, PlayerSelectionOpenLockedAndForSale) {
    GameManager::Instance().InitializeGame();
    SaveData::Instance.Get()->Level = 1;
    // Chosen with level 1 so that stepping through the players meets each state: the first is
    // free, the second locked by level, the third for sale at more than 120 coins. The purchase at
    // the end therefore fails.
    SaveData::Instance.Get()->Coins = 120;
    w->Load("PlayerSelection");
    Shot("11-player-free");
    auto* selection = engine::FindObjectOfType<Lumo_PlayerSelection>();
    selection->SelectNext();
    Shot("12-player-locked-by-level");
    selection->SelectNext();
    const Frame f = Shot("13-player-for-coins");
    ExpectNear(f, 870, 635, {56, 173, 92}, "the purchase button");
    ASSERT_TRUE(MenuWorld::Press("PlayerSelectionCanvas/PurchaseButton"));
    Shot("14-player-purchase-failed");
}
