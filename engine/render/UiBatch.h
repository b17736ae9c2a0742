// UiBatch: the drawing vocabulary of the user interface (filled rectangles, pictures, pie-shaped
// fills, text), collected for one frame into Dear ImGui's draw lists and drawn with OpenGL 3.3.
// Coordinates are pixels from the top-left corner of the frame. Text uses the TrueType font shipped
// in content/fonts, baked into ImGui's font atlas at two sizes and scaled to the size asked for.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace engine {

class UiBatch {
public:
    // `fontFile` is a .ttf; without one, ImGui's built-in font is used.
    explicit UiBatch(const std::filesystem::path& fontFile);
    ~UiBatch();
    UiBatch(const UiBatch&) = delete;
    UiBatch& operator=(const UiBatch&) = delete;

    void Begin(int width, int height);
    void Rect(glm::vec2 min, glm::vec2 max, glm::vec4 color);
    // `texture` is a GL texture name; uv (0,0) is the picture's top-left corner.
    void Image(unsigned texture, glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax,
               glm::vec4 color);
    // A convex polygon as a triangle fan around its first point, with texture coordinates per point
    // (texture 0: plain colour). Rotated quads and partial fills are drawn this way.
    void Fan(unsigned texture, std::span<const glm::vec2> points, std::span<const glm::vec2> uvs,
             glm::vec4 color);
    // Text inside a box, wrapped to its width when `wrap`, placed by `align` (0 left/top, 0.5 centre,
    // 1 right/bottom on each axis).
    void Text(std::string_view text, glm::vec2 min, glm::vec2 max, float size, glm::vec2 align, bool wrap,
              bool bold, glm::vec4 color);
    // Size of `text` at `size` pixels, for layout and tests.
    glm::vec2 MeasureText(std::string_view text, float size, float wrapWidth, bool bold) const;
    // Draws everything collected since Begin into the current framebuffer.
    void End();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace engine
