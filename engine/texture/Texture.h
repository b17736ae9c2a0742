// Textures: pictures the game shows. Texture2D holds RGBA pixels decoded from PNG or JPEG bytes
// (safely: see engine/image/DecodeImage.h); RenderTexture is a target that something draws into
// (a video player); Sprite names a rectangle of a texture for user-interface images.
// The renderer uploads pixels when `Version()` changes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Ref.h"
#include "engine/data/Asset.h"
#include "engine/image/DecodeImage.h"

namespace engine {

enum class FilterMode { Point, Bilinear };

class Texture : public Asset {
public:
    int width() const { return widthPixels; }
    int height() const { return heightPixels; }
    FilterMode filterMode = FilterMode::Bilinear;
    // Rows top to bottom, four bytes per pixel; empty when the texture has no pixels.
    const std::vector<std::uint8_t>& Pixels() const { return pixels; }
    // Bumped whenever the pixels change.
    std::uint64_t Version() const { return version; }

protected:
    int widthPixels = 0;
    int heightPixels = 0;
    std::vector<std::uint8_t> pixels;
    std::uint64_t version = 0;
};

class Texture2D final : public Texture {
public:
    Texture2D() = default;
    Texture2D(int width, int height);

    // Decodes PNG or JPEG bytes and takes the picture's size. Undecodable, truncated or oversize
    // bytes return false and leave the texture exactly as it was; the decoder's reason goes to
    // `*error` when given.
    bool LoadImage(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    // Takes pixels decoded elsewhere (DecodeImage on a worker thread, say) without copying them, and
    // their size. An empty or inconsistent image returns false and leaves the texture as it was.
    bool LoadDecoded(DecodedImage&& image);
    // The limits every decode of downloaded bytes is held to.
    static ImageLimits& DecodeLimits();

    glm::vec4 GetPixel(int x, int y) const; // 0..1 per channel; (0, 0) is the top-left pixel
    void SetPixel(int x, int y, const glm::vec4& colour);
    void Fill(const glm::vec4& colour);
    void Apply() { ++version; }
};

// A texture the frame loop draws into (a video's frames). Release() frees its pixels; the next
// Create() or draw takes them again. As an asset, "<path>.renderTexture.json" holds its size,
// {"width": 512, "height": 288}; its pixels are taken when it is first created or drawn into.
// Resources::Load<Texture> finds it too (the same object).
class RenderTexture final : public Texture {
public:
    // The largest side an asset may ask for (the same bound as decoded pictures).
    static constexpr int kMaxAssetSide = 4096;

    RenderTexture() = default;
    RenderTexture(int width, int height);
    static std::unique_ptr<RenderTexture> FromJsonText(std::string_view text, std::string& error);

    bool IsCreated() const { return !pixels.empty(); }
    void Create();
    void Release();
    // Replaces the pixels with a frame of the same size (or resizes to it).
    void Upload(int frameWidth, int frameHeight, std::span<const std::uint8_t> rgba);
};

class Sprite final : public Asset {
public:
    Ref<Texture> texture;
    glm::vec4 rect{0.0f}; // x, y, width, height in pixels of the texture
    glm::vec2 pivot{0.5f, 0.5f};

    // A sprite over the whole texture (or `area` of it).
    static Sprite* Create(Texture* texture);
    static Sprite* Create(Texture* texture, const glm::vec4& area, const glm::vec2& pivot = {0.5f, 0.5f});
};

} // namespace engine
