// Renderer: draws a world's 3D scene (cameras, mesh renderers, the light, a ground grid, the live
// debug lines) and then its user interface, with OpenGL 3.3 core. It owns GL objects only: created
// with a current context, released before the context goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

namespace engine {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws one frame into the current framebuffer of `width` x `height` pixels.
    void DrawFrame(int width, int height);
    // The last frame's pixels, rows top to bottom, RGBA.
    std::vector<std::uint8_t> ReadPixels(int width, int height) const;

    // Draws the user interface over the scene (set by the UI renderer).
    std::function<void(int width, int height)> overlay;
    // CPU time spent in our drawing code in the last frame, in milliseconds (GL calls included).
    double lastFrameMilliseconds = 0.0;
    // Of that, the time spent gathering the scene (our code, no GL call).
    double lastGatherMilliseconds = 0.0;

    // The GL texture of an engine texture, uploaded again when its pixels changed.
    unsigned TextureFor(const class Texture& texture);

private:
    // The live DebugLines, over the scene with its depth.
    void DrawDebugLines(const glm::mat4& viewProjection);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace engine
