/*
 * Keeps texture pixels in main memory, four bytes each, and signals changes through a version
 * counter that readers compare. Loads, fills and render-texture updates advance the counter
 * themselves, while SetPixel leaves that to a later Apply. Sprites made by code, and the textures
 * behind sprites loaded from files, are handed to a world service that owns them, so the raw
 * pointers and Refs given out stay usable until the world ends. The static initialiser at the end
 * enters the file loaders in the asset registry by type and suffix.
 */
#include "engine/texture/Texture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"
#include "engine/data/Json.h"

namespace engine {

namespace {
WorldStatic<ImageLimits> decodeLimits;

// Clamping comes before the conversion so that a channel outside 0..1 saturates instead of
// wrapping: 1.2 gives 255, -0.1 gives 0, and 0.5 becomes 127.5, which rounds to 128.
std::uint8_t ToByte(float channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// Sprites made at run time belong to the world and live until it ends, like the textures they cut.
class RuntimeAssets final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Assets;
    // Holds both the sprites from Sprite::Create and the textures that LoadSpriteFile reads;
    // entries are added and not taken out again here.
    std::vector<std::unique_ptr<Asset>> owned;
};
} // namespace

// Negative sizes count as 0 and give an empty buffer. Otherwise the picture starts as transparent
// black, with the version still 0.
Texture2D::Texture2D(int width, int height) {
    widthPixels = std::max(width, 0);
    heightPixels = std::max(height, 0);
    // Each factor is widened before the multiplication, so the byte count is not computed in int.
    pixels.assign(static_cast<std::size_t>(widthPixels) * static_cast<std::size_t>(heightPixels) * 4, 0);
}

// Hands out a reference, so limits changed by a caller apply to later LoadImage calls.
ImageLimits& Texture2D::DecodeLimits() {
    return decodeLimits.Get();
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes, std::string* error) {
    // Decoding into a local is what keeps the old picture intact on failure: the members are
    // touched only after the decoder has succeeded.
    DecodedImage decoded;
    if (!DecodeImage(bytes, decoded, DecodeLimits(), error)) {
        return false;
    }
    widthPixels = decoded.width;
    heightPixels = decoded.height;
    pixels = std::move(decoded.rgba);
    ++version;
    return true;
}

bool Texture2D::LoadDecoded(DecodedImage&& image) {
    // The sign checks come first because a negative side cast to size_t would become huge. The
    // buffer must then match exactly: a 2 by 2 image needs 16 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        return false;
    }
    widthPixels = image.width;
    heightPixels = image.height;
    pixels = std::move(image.rgba);
    // Moving the buffer out leaves the old width and height behind; the reset stops them from
    // describing pixels the caller no longer has.
    image = DecodedImage{};
    ++version;
    return true;
}

glm::vec4 Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= widthPixels || y >= heightPixels) {
        return glm::vec4(0.0f);
    }
    // Rows are stored one after another: in a texture 4 wide, pixel (1, 2) starts at byte (2 * 4 +
    // 1) * 4 = 36.
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPixels) + static_cast<std::size_t>(x)) *
        4;
    return glm::vec4(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]) / 255.0f;
}

// Writes outside the picture are ignored. The version does not move, so a batch of calls needs one
// Apply() at the end to be noticed.
void Texture2D::SetPixel(int x, int y, const glm::vec4& colour) {
    if (x < 0 || y < 0 || x >= widthPixels || y >= heightPixels) {
        return;
    }
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPixels) + static_cast<std::size_t>(x)) *
        4;
    for (int c = 0; c < 4; ++c) {
        pixels[i + static_cast<std::size_t>(c)] = ToByte(colour[c]);
    }
}

// Bumps the version itself, so no Apply() is needed afterwards.
void Texture2D::Fill(const glm::vec4& colour) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        for (int c = 0; c < 4; ++c) {
            pixels[i + static_cast<std::size_t>(c)] = ToByte(colour[c]);
        }
    }
    ++version;
}

// Only the size is recorded, at least 1 by 1; IsCreated() stays false until Create() or Upload()
// supplies pixels.
RenderTexture::RenderTexture(int width, int height) {
    widthPixels = std::max(width, 1);
    heightPixels = std::max(height, 1);
}

std::unique_ptr<RenderTexture> RenderTexture::FromJsonText(std::string_view text, std::string& error) {
    try {
        const JsonValue json = ParseJson(text);
        const auto side = [&](const char* name) {
            const auto it = json.find(name);
            if (it == json.end() || !it->is_number_integer()) {
                throw std::runtime_error(std::string("\"") + name + "\" must be a whole number");
            }
            // Read as 64 bits so that a value such as 5000000000 fails the range check below
            // instead of being cut down to fit an int first.
            const auto value = it->get<std::int64_t>();
            if (value < 1 || value > kMaxAssetSide) {
                throw std::runtime_error(std::string("\"") + name + "\" must be between 1 and " +
                                         std::to_string(kMaxAssetSide) + " (got " + std::to_string(value) +
                                         ")");
            }
            return static_cast<int>(value);
        };
        // Tested before either side is looked up, so that an array or a number gets the message
        // about the expected shape and not one about a missing width.
        if (!json.is_object()) {
            throw std::runtime_error("a render texture is an object with \"width\" and \"height\"");
        }
        return std::make_unique<RenderTexture>(side("width"), side("height"));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

void RenderTexture::Create() {
    if (pixels.empty()) {
        pixels.assign(static_cast<std::size_t>(widthPixels) * static_cast<std::size_t>(heightPixels) * 4, 0);
        ++version;
    }
}

void RenderTexture::Release() {
    // Swapping with an empty vector gives the memory back, which clear() would not. Width and
    // height stay, so Create() can allocate the same size again.
    std::vector<std::uint8_t>().swap(pixels);
    ++version;
}

// The span must hold frameWidth * frameHeight * 4 bytes, and it is copied, so the caller may reuse
// its buffer afterwards.
void RenderTexture::Upload(int frameWidth, int frameHeight, std::span<const std::uint8_t> rgba) {
    widthPixels = frameWidth;
    heightPixels = frameHeight;
    pixels.assign(rgba.begin(), rgba.end());
    ++version;
}

Sprite* Sprite::Create(Texture* texture) {
    const float w = texture != nullptr ? static_cast<float>(texture->width()) : 0.0f;
    const float h = texture != nullptr ? static_cast<float>(texture->height()) : 0.0f;
    return Create(texture, glm::vec4(0.0f, 0.0f, w, h));
}

// The returned pointer does not own the sprite; callers must not delete it. A world must exist,
// and a null texture is allowed, leaving the sprite unnamed.
Sprite* Sprite::Create(Texture* texture, const glm::vec4& area, const glm::vec2& pivotPoint) {
    auto sprite = std::make_unique<Sprite>();
    sprite->texture = Ref<Texture>(texture);
    sprite->rect = area;
    sprite->pivot = pivotPoint;
    if (texture != nullptr) {
        sprite->name = texture->name;
    }
    Sprite* raw = sprite.get();
    World::Require().Service<RuntimeAssets>().owned.push_back(std::move(sprite));
    return raw;
}

namespace {
std::unique_ptr<Asset> LoadTextureFile(const std::filesystem::path& file, std::string& error) {
    // A file that cannot be opened is not reported here; it reaches the decoder as an empty
    // buffer.
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto texture = std::make_unique<Texture2D>();
    std::string reason;
    if (!texture->LoadImage(bytes, &reason)) {
        error = "not a decodable PNG or JPEG file (" + reason + ")";
        return nullptr;
    }
    return texture;
}

// Resources::Load<Sprite>(path) gives a sprite over the whole picture of the same file.
std::unique_ptr<Asset> LoadSpriteFile(const std::filesystem::path& file, std::string& error) {
    std::unique_ptr<Asset> texture = LoadTextureFile(file, error);
    if (!texture) {
        return nullptr;
    }
    // The cast holds because LoadTextureFile creates nothing but Texture2D objects.
    auto* raw = static_cast<Texture2D*>(texture.get());
    auto sprite = std::make_unique<Sprite>();
    sprite->rect = glm::vec4(0.0f, 0.0f, static_cast<float>(raw->width()), static_cast<float>(raw->height()));
    sprite->texture = Ref<Texture>(raw);
    // The sprite only refers to its texture, so the service must take ownership, or the texture
    // would be destroyed on return.
    World::Require().Service<RuntimeAssets>().owned.push_back(std::move(texture));
    return sprite;
}

// The variable exists to run this lambda during static initialisation, before anything asks for
// these types by name.
const bool registered = [] {
    AssetRegistry::Get().Add(
        AssetType{"Texture2D", typeid(Texture2D), {".png", ".jpg", ".jpeg"}, LoadTextureFile});
    AssetType texture{"Texture", typeid(Texture), {".png", ".jpg", ".jpeg"}, LoadTextureFile};
    texture.aliases.push_back({".renderTexture.json", typeid(RenderTexture)});
    AssetRegistry::Get().Add(std::move(texture));
    AssetRegistry::Get().Add(AssetType{
        "RenderTexture", typeid(RenderTexture), {".renderTexture.json"}, LoadTextAsset<RenderTexture>});
    AssetRegistry::Get().Add(AssetType{"Sprite", typeid(Sprite), {".png", ".jpg", ".jpeg"}, LoadSpriteFile});
    return true;
}();
} // namespace

} // namespace engine
