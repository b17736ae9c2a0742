// Draws a small scene in a real window (under Xvfb in CI) and checks pixels of the frame: the 3D
// box, a UI image, a half-filled bar over its track, and white text on a black panel.
#include <SDL.h>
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

// Fingers reach the window as SDL's touch events: each finger is a pointer of its own in window
// pixels from the lower-left corner, and the mouse events SDL makes up from a touch are not a
// second pointer.
TEST(Window, FingersArePointersOfTheirOwnAndTheirMadeUpMouseIsIgnored) {
    testkit::TestWorld t; // the pump hands keys and the mouse to the world's input
    std::string why;
    auto window = Window::Open(1280, 720, "touch test", &why);
    ASSERT_TRUE(window) << "no window: " << why << " (the test runs under xvfb-run)";
    ASSERT_EQ(window->width(), 1280);
    ASSERT_EQ(window->height(), 720);
    struct Seen {
        int phase;
        glm::vec2 position;
        int pointer;
    };
    std::vector<Seen> seen;
    window->onPointer = [&](int phase, glm::vec2 position, int pointer) {
        seen.push_back({phase, position, pointer});
    };
    window->PumpEvents(); // whatever the window manager sent on opening
    seen.clear();

    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    auto touchMouse = [] {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.type = SDL_MOUSEBUTTONDOWN;
        e.button.which = SDL_TOUCH_MOUSEID;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = 320;
        e.button.y = 180;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    finger(SDL_FINGERDOWN, 501, 0.25f, 0.25f); // steering thumb, upper left quarter
    touchMouse();
    finger(SDL_FINGERDOWN, 777, 0.75f, 0.5f); // gas thumb
    finger(SDL_FINGERMOTION, 501, 0.5f, 0.75f);
    finger(SDL_FINGERUP, 501, 0.5f, 0.75f);
    finger(SDL_FINGERMOTION, 999, 0.1f, 0.1f); // a finger the window never saw go down
    finger(SDL_FINGERDOWN, 888, 0.0f, 1.0f);   // takes the lowest free id again
    window->PumpEvents();

    struct Want {
        int phase;
        float x, y;
        int pointer;
    };
    const Want want[] = {
        {0, 320.0f, 540.0f, 1}, {0, 960.0f, 360.0f, 2}, {1, 640.0f, 180.0f, 1},
        {2, 640.0f, 180.0f, 1}, {0, 0.0f, 0.0f, 1},
    };
    ASSERT_EQ(seen.size(), std::size(want));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(seen[i].phase, want[i].phase);
        EXPECT_EQ(seen[i].pointer, want[i].pointer);
        EXPECT_NEAR(seen[i].position.x, want[i].x, 0.5f);
        EXPECT_NEAR(seen[i].position.y, want[i].y, 0.5f);
    }
}
