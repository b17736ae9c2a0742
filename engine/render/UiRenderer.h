// UiRenderer: draws the user interface of the world in force over the 3D scene, from the same draw
// list that the pointer's hit test walks (engine/ui/UIDrawList.h), so that what shows on top is what
// a press reaches. Images (with their fills), raw images (pictures and video targets) and texts.
#pragma once

#include <filesystem>
#include <memory>

namespace engine {

class Renderer;
class UiBatch;

class UiRenderer {
public:
    UiRenderer(Renderer& renderer, const std::filesystem::path& fontFile);
    ~UiRenderer();
    void Draw(int width, int height);
    // CPU time of the last Draw spent building the draw list and the batch (no GL call), in ms.
    double lastBuildMilliseconds = 0.0;

private:
    Renderer& renderer;
    std::unique_ptr<UiBatch> batch;
};

} // namespace engine
