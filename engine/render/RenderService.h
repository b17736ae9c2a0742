// RenderService: the frame loop's drawing step. Attached to a window's renderer by the program;
// worlds without one (headless runs, tests) draw nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/World.h"

namespace engine {

class Renderer;

class RenderService final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Render;
    void Attach(Renderer* renderer, int width, int height);
    void Resize(int width, int height);
    void Detach() { renderer = nullptr; }
    Renderer* Attached() const { return renderer; }
    // Draw this frame (off by default for frames the program does not show, e.g. screenshot runs).
    bool drawEnabled = true;
    // Reads the next drawn frame's pixels into `captured`.
    void CaptureNextFrame() { captureRequested = true; }
    std::vector<std::uint8_t> captured;
    int capturedWidth = 0;
    int capturedHeight = 0;

    void Render() override;

private:
    Renderer* renderer = nullptr;
    int frameWidth = 0;
    int frameHeight = 0;
    bool captureRequested = false;
};

} // namespace engine
