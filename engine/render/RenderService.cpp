/*
 * Passes the frame step on to the attached renderer and copies the pixels back when a capture was
 * asked for.
 */
#include "engine/render/RenderService.h"

#include "engine/render/Renderer.h"

namespace engine {

void RenderService::Attach(Renderer* target, int width, int height) {
    renderer = target;
    Resize(width, height);
}

void RenderService::Resize(int width, int height) {
    frameWidth = width;
    frameHeight = height;
}

void RenderService::Render() {
    // A pending capture forces a draw even with drawing off. Without a renderer the request stays
    // pending.
    if (renderer == nullptr || (!drawEnabled && !captureRequested)) {
        return;
    }
    renderer->DrawFrame(frameWidth, frameHeight);
    if (captureRequested) {
        // One request gives one capture.
        captureRequested = false;
        captured = renderer->ReadPixels(frameWidth, frameHeight);
        capturedWidth = frameWidth;
        capturedHeight = frameHeight;
    }
}

} // namespace engine
