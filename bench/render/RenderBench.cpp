// The renderer's frame cost with 2,000 boxes and a full UI canvas (a grid of 120 panels, each with
// an image, a filled bar and a label), in a real window. Run under a display, e.g. `xvfb-run -a -s "-screen 0
// 1280x720x24" bench_render`. It prints frames per second and, per frame, the CPU time of the whole frame
// loop, of our drawing code alone (gathering the scene, no GL call) and of the draw call submission.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiRenderer.h"
#include "engine/render/Window.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIFactory.h"

using namespace engine;

int main(int argc, char** argv) {
    const int boxes = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    // Window::Open fills this with its reason when it returns null. The exit code 2 then marks a
    // run that measured nothing, apart from the 0 of a finished one.
    std::string why;
    auto window = Window::Open(1280, 720, "bench_render", &why);
    if (!window) {
        std::fprintf(stderr, "bench_render: %s (run under xvfb-run)\n", why.c_str());
        return 2;
    }
    // With vsync on, Present could wait for the display's next refresh, and the frame times would
    // then show the monitor's rate, not the cost of the work.
    window->SetVsync(false);
    testkit::TestWorld t;
    Renderer renderer;
    UiRenderer ui(renderer, testkit::SourcePath("content/fonts/DejaVuSans.ttf"));
    const bool withUi = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    if (withUi) {
        // The lambda holds ui by reference, so ui has to outlive each frame drawn through the
        // overlay. Both are locals of main, and the last frame is drawn long before they go.
        renderer.overlay = [&](int w, int h) { ui.Draw(w, h); };
    }
    auto& service = t.world().Service<RenderService>();
    service.Attach(&renderer, window->width(), window->height());

    GameObject* cam = GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    cam->transform().localPosition = {0.0f, 25.0f, -60.0f};
    cam->transform().SetEulerAngles({20.0f, 0.0f, 0.0f});
    GameObject::Create("Light")->AddComponent<Light>()->transform().SetEulerAngles({50.0f, -30.0f, 0.0f});
    // Boxes fill rows of 50 along x, 10 rows along z, then a new layer on y for each 500. Box 1234
    // gets x = 34 * 2 - 50 = 18, y = 0.5 + 2 = 2.5 and z = (24 % 10) * 2 = 8. The integer
    // divisions must come before the casts, or boxes would land between the grid's steps.
    for (int i = 0; i < boxes; ++i) {
        GameObject* box = GameObject::Create("Box");
        box->transform().localPosition = {static_cast<float>(i % 50) * 2.0f - 50.0f,
                                          0.5f + static_cast<float>(i / 500),
                                          static_cast<float>((i / 50) % 10) * 2.0f};
        auto* r = box->AddComponent<MeshRenderer>();
        // The cycles of 7 and 5 share no factor, so the boxes carry 35 different colours before
        // the pattern repeats.
        r->color = {0.2f + 0.6f * static_cast<float>(i % 7) / 7.0f, 0.5f,
                    0.8f - 0.6f * static_cast<float>(i % 5) / 5.0f, 1.0f};
    }
    GameObject* canvas = UIFactory::CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    RectTransform* canvasRect = canvas->rectTransform();
    canvasRect->anchorMin = {0.0f, 0.0f};
    canvasRect->anchorMax = {1.0f, 1.0f};
    canvasRect->sizeDelta = {0.0f, 0.0f};
    for (int i = 0; i < 120; ++i) {
        GameObject* panel = UIFactory::CreateObject("Panel", &canvas->transform());
        RectTransform* r = panel->rectTransform();
        // With anchors and pivot all at (0, 0), anchoredPosition is the offset of the panel's
        // corner from the canvas's corner. The grid has 12 columns and 10 rows: the last panel, i
        // = 119, starts at (1165, 640) and ends at (1265, 690), still inside the 1280x720 window.
        r->anchorMin = r->anchorMax = {0.0f, 0.0f};
        r->pivot = {0.0f, 0.0f};
        r->sizeDelta = {100.0f, 50.0f};
        r->anchoredPosition = {10.0f + static_cast<float>(i % 12) * 105.0f,
                               10.0f + static_cast<float>(i / 12) * 70.0f};
        panel->AddComponent<Image>()->color = {0.1f, 0.1f, 0.1f, 0.6f};
        GameObject* bar = UIFactory::CreateObject("Bar", &panel->transform());
        auto* fill = bar->AddComponent<Image>();
        fill->type = ImageType::Filled;
        // Even panels fill along a line and odd ones around a circle, so both kinds of fill
        // geometry are in the measurement. The amounts run from 0 to 0.9, and each tenth bar is
        // empty.
        fill->fillMethod = i % 2 == 0 ? FillMethod::Horizontal : FillMethod::Radial360;
        fill->SetFillAmount(static_cast<float>(i % 10) / 10.0f);
        fill->color = {0.2f, 0.9f, 0.3f, 1.0f};
        GameObject* label = UIFactory::CreateObject("Label", &panel->transform());
        auto* text = label->AddComponent<Text>();
        text->text = "Level " + std::to_string(i + 1);
        text->fontSize = 14;
    }
    std::vector<double> frameMs;
    std::vector<double> uiMs;
    std::vector<double> drawMs;
    std::vector<double> gatherMs;
    const auto begin = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        window->PumpEvents();
        // The clock starts after PumpEvents, so event handling is left out of the per-frame
        // samples, though it does count in the frames per second, which span the whole loop.
        const auto start = std::chrono::steady_clock::now();
        t.Step();
        window->Present();
        frameMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        drawMs.push_back(renderer.lastFrameMilliseconds);
        gatherMs.push_back(renderer.lastGatherMilliseconds);
        uiMs.push_back(ui.lastBuildMilliseconds);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Takes its samples by value, so sorting leaves the caller's vector in frame order. With 300
    // samples it returns v[150], the upper of the two middle ones, with no averaging. A few slow
    // frames hardly move it, unlike the frames per second, which are a mean.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("bench_render: %d boxes, %d frames, %.1f fps\n", boxes, frames, frames / seconds);
    std::printf("  frame (step + present): median %.3f ms\n", median(frameMs));
    std::printf("  renderer DrawFrame:     median %.3f ms (GL submission and driver work included)\n",
                median(drawMs));
    std::printf("  our scene gathering:    median %.3f ms\n", median(gatherMs));
    std::printf("  our UI draw list + batch: median %.3f ms (%s)\n", median(uiMs),
                withUi ? "120 panels" : "off");
    // This is a sum of two medians, not the median of per-frame sums, so the two parts may come
    // from different frames.
    std::printf(
        "  our code per frame:     median %.3f ms (frame loop without drawing is measured in bench_core)\n",
        median(gatherMs) + median(uiMs));
    // The renderer is declared after the world and so is destroyed before it. Detaching here ends
    // the service's use of the renderer while both still exist.
    service.Detach();
    return 0;
}
