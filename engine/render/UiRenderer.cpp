/*
 * Turns the world's UI draw list into batch calls, one per visible item, in list order so that
 * later items cover earlier ones. Draw brings Screen up to date, builds the list, converts each
 * item's placement from bottom-up UI pixels to the batch's top-down ones, and hands the result to
 * UiBatch between Begin and End. Textures come from the Renderer, which must outlive this object.
 */
#include "engine/render/UiRenderer.h"

#include <array>
#include <chrono>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiBatch.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/ImageGeometry.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIDrawList.h"
#include "engine/video/VideoPlayer.h"

namespace engine {

namespace {

// UI pixels have their origin at the lower-left corner; the batch's at the upper-left.
glm::vec2 Flip(glm::vec2 p, float height) {
    return {p.x, height - p.y};
}

// Reads the anchor as row * 3 + column, with rows from the top: value 5 is column 2, row 1, which
// gives (1, 0.5), the middle of the right edge.
glm::vec2 AlignOf(TextAnchor anchor) {
    const int value = static_cast<int>(anchor);
    return {static_cast<float>(value % 3) * 0.5f, static_cast<float>(value / 3) * 0.5f};
}

} // namespace

// Building the batch makes OpenGL objects, so a context must be current here.
UiRenderer::UiRenderer(Renderer& target, const std::filesystem::path& fontFile)
    : renderer(target), batch(std::make_unique<UiBatch>(fontFile)) {}

UiRenderer::~UiRenderer() = default;

void UiRenderer::Draw(int width, int height) {
    const auto start = std::chrono::steady_clock::now();
    // Done before the list is built, so that code reading Screen during the build sees the size of
    // this frame.
    if (Screen::width() != width || Screen::height() != height) {
        Screen::SetResolution(width, height);
    }
    UIDrawList list;
    list.Build();
    const float h = static_cast<float>(height);
    batch->Begin(width, height);
    std::vector<glm::vec2> points;
    std::vector<glm::vec2> uvs;
    for (const UIDrawItem& item : list.Items()) {
        const glm::vec4 colour = item.Colour();
        // Skipping a fully transparent item also skips its texture upload and, for a raw image,
        // the request for video frames.
        if (colour.a <= 0.0f) {
            continue;
        }
        const UIPlacement& place = item.placement;
        // A graphic that is none of the three types below draws nothing.
        if (auto* image = dynamic_cast<Image*>(item.graphic)) {
            const UIRect drawn =
                ImageGeometry::DrawnRect(*image, place.rect, image->gameObject().rectTransform()->pivot);
            // Texture 0 is plain colour. It stays so when the sprite or its texture is missing or
            // has no size, which also keeps the divisions below from dividing by zero.
            unsigned texture = 0;
            glm::vec4 spriteRect(0.0f, 0.0f, 1.0f, 1.0f); // in fractions of the texture, y from the top
            if (const Sprite* sprite = image->sprite.Get()) {
                if (const Texture* tex = sprite->texture.Get();
                    tex != nullptr && tex->width() > 0 && tex->height() > 0) {
                    texture = renderer.TextureFor(*tex);
                    const auto w = static_cast<float>(tex->width());
                    const auto th = static_cast<float>(tex->height());
                    // A sprite at (64, 32) of size 128 x 64 in a 256 x 128 texture becomes (0.25,
                    // 0.25, 0.5, 0.5).
                    spriteRect = {sprite->rect.x / w, sprite->rect.y / th, sprite->rect.z / w,
                                  sprite->rect.w / th};
                }
            }
            const std::vector<glm::vec2> fan = ImageGeometry::FillShape(*image);
            points.clear();
            uvs.clear();
            // Fill points are fractions of the drawn rectangle with y up, but spriteRect counts
            // from the top, so y is turned over. With the sprite above, the top-left point (0, 1)
            // samples (0.25, 0.25) and the bottom-right (1, 0) samples (0.75, 0.75).
            for (const glm::vec2& n : fan) {
                points.push_back(Flip(place.ToScreen(drawn.min + n * drawn.size()), h));
                uvs.push_back(
                    {spriteRect.x + n.x * spriteRect.z, spriteRect.y + (1.0f - n.y) * spriteRect.w});
            }
            batch->Fan(texture, points, uvs, colour);
        } else if (auto* raw = dynamic_cast<RawImage*>(item.graphic)) {
            unsigned texture = 0;
            if (const Texture* tex = raw->texture.Get()) {
                VideoPlayer::RequestFramesFor(*tex); // a video's frames are decoded only while shown
                if (tex->width() > 0 && tex->height() > 0) {
                    texture = renderer.TextureFor(*tex);
                }
            }
            const glm::vec4 uv = raw->uvRect;
            // The corners go round the edge in order, as a fan needs; a crossed order would fold
            // the quad.
            const std::array<glm::vec2, 4> corners{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1),
                                                   glm::vec2(0, 1)};
            points.clear();
            uvs.clear();
            for (const glm::vec2& n : corners) {
                points.push_back(Flip(place.NormalizedToScreen(n), h));
                // uvRect counts from the bottom of the picture: the full rectangle (0, 0, 1, 1)
                // gives the top corners v = 0. A negative width mirrors the picture.
                uvs.push_back({uv.x + n.x * uv.z, 1.0f - (uv.y + n.y * uv.w)});
            }
            batch->Fan(texture, points, uvs, colour);
        } else if (auto* text = dynamic_cast<Text*>(item.graphic)) {
            const glm::vec2 a = Flip(place.NormalizedToScreen({0.0f, 1.0f}), h); // top-left
            const glm::vec2 b = Flip(place.NormalizedToScreen({1.0f, 0.0f}), h); // bottom-right
            // The font size is in canvas units: 18 at a scale of 1.5 is drawn at 27 pixels.
            const float scale = item.canvas != nullptr ? item.canvas->ScaleFactor() : 1.0f;
            const bool bold =
                text->fontStyle == FontStyle::Bold || text->fontStyle == FontStyle::BoldAndItalic;
            // Text takes an upright box only, and min and max keep its corners in order when the
            // placement is turned or mirrored.
            batch->Text(text->text, glm::min(a, b), glm::max(a, b),
                        static_cast<float>(text->fontSize) * scale, AlignOf(text->alignment),
                        text->horizontalOverflow == HorizontalWrapMode::Wrap, bold, colour);
        }
    }
    // Taken before End, so submitting the batch does not count as build time.
    lastBuildMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    batch->End();
}

} // namespace engine
