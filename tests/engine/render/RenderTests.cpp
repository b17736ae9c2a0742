// Draws a small scene in a real window (under Xvfb in CI) and checks pixels of the frame: the 3D
// box, a UI image, a half-filled bar over its track, and white text on a black panel.
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "engine/data/SceneManager.h"
#include "engine/render/RenderService.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiRenderer.h"
#include "engine/render/Window.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // (x, y) from the top-left corner.
    glm::ivec3 At(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

Frame Render(const char* scene) {
    std::string why;
    auto window = Window::Open(1280, 720, "render test", &why);
    if (!window) {
        ADD_FAILURE() << "no window: " << why << " (the test runs under xvfb-run)";
        return {};
    }
    testkit::TestWorld::Options options;
    options.contentRoot = testkit::SourcePath("tests/engine/render/content");
    testkit::TestWorld t(options);
    Renderer renderer;
    UiRenderer ui(renderer, testkit::SourcePath("content/fonts/DejaVuSans.ttf"));
    renderer.overlay = [&](int w, int h) { ui.Draw(w, h); };
    auto& service = t.world().Service<RenderService>();
    service.Attach(&renderer, window->width(), window->height());
    EXPECT_TRUE(SceneManager::LoadSceneNow(scene));
    t.Step(2);
    service.CaptureNextFrame();
    t.Step();
    service.Detach();
    return Frame{service.capturedWidth, service.capturedHeight, service.captured};
}

void ExpectColour(const Frame& f, int x, int y, glm::ivec3 expected, const char* what) {
    const glm::ivec3 got = f.At(x, y);
    EXPECT_LE(std::abs(got.r - expected.r) + std::abs(got.g - expected.g) + std::abs(got.b - expected.b), 12)
        << what << " at (" << x << ", " << y << "): got " << got.r << "," << got.g << "," << got.b;
}

} // namespace

TEST(Render, SceneAndInterfacePixelsLandWhereTheyShould) {
    const Frame f = Render("RenderTest");
    ASSERT_EQ(f.width, 1280);
    ASSERT_EQ(f.height, 720);
    const glm::ivec3 blue{0, 0, 255}, red{255, 0, 0}, yellow{255, 255, 0}, green{0, 255, 0},
        track{51, 51, 51}, black{0, 0, 0};
    ExpectColour(f, 1200, 680, blue, "camera background");
    ExpectColour(f, 600, 300, red, "the box (fully lit by ambient light)");
    ExpectColour(f, 200, 570, yellow, "the image, 100..300 x 520..620 from the top");
    ExpectColour(f, 90, 570, blue, "left of the image");
    ExpectColour(f, 450, 600, green, "the filled half of the bar");
    ExpectColour(f, 650, 600, track, "the empty half shows the track");
    ExpectColour(f, 60, 60, black, "the text panel's corner");
    // The label's glyphs: some pixels inside the panel are white, and none outside its box.
    int white = 0;
    for (int y = 50; y < 170; ++y) {
        for (int x = 50; x < 450; ++x) {
            const glm::ivec3 c = f.At(x, y);
            white += c.r > 200 && c.g > 200 && c.b > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 2000) << "the text drew";
    EXPECT_LT(white, 400 * 120 / 2) << "and did not flood the panel";
}
