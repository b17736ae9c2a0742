// Asset: an engine object loaded from content by path (settings assets, textures, clips, ...).
// Assets belong to the world's resource cache; components point at them with Ref<T>.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/data/Json.h"

namespace engine {

class Asset : public Object {
public:
    std::string name;
    // The path it was loaded from, relative to content/Resources and without extension.
    std::string resourcePath;
};

struct AssetType {
    std::string name;
    std::type_index type = typeid(void);
    // File endings tried in order after the resource path, e.g. ".asset.json" or ".png".
    std::vector<std::string> extensions;
    // Builds the asset from a file; returns null and fills `error` when the file is unusable.
    std::function<std::unique_ptr<Asset>(const std::filesystem::path& file, std::string& error)> load;
    // Files of other asset types that also answer for this one, tried after `extensions`: a request
    // that finds such a file gets the very asset of that type at the same path (one shared object,
    // so a render texture named by a video player and by an image is one texture).
    struct Alias {
        std::string extension;
        std::type_index type = typeid(void);
    };
    std::vector<Alias> aliases = {};
};

class AssetRegistry {
public:
    static AssetRegistry& Get();
    void Add(AssetType type);
    const AssetType* Find(std::type_index type) const;

private:
    std::unordered_map<std::type_index, AssetType> types;
};

// A loader for assets kept in one text file, built by `T::FromJsonText(text, error)`; the error names
// the file.
template <class T>
std::unique_ptr<Asset> LoadTextAsset(const std::filesystem::path& file, std::string& error);
std::optional<std::string> ReadAssetText(const std::filesystem::path& file, std::string& error);

template <class T>
std::unique_ptr<Asset> LoadTextAsset(const std::filesystem::path& file, std::string& error) {
    const std::optional<std::string> text = ReadAssetText(file, error);
    if (!text) {
        return nullptr;
    }
    std::unique_ptr<Asset> asset = T::FromJsonText(*text, error);
    if (!asset) {
        error = file.string() + ": " + error;
    }
    return asset;
}

// Reads a settings asset file: {"type": "<Name>", "fields": {...}} with enums by name.
void ReadSettingsAsset(const std::filesystem::path& file, std::string_view typeName,
                       const std::function<void(const JsonValue& fields, JsonContext& ctx)>& read);

// A settings asset type: a JSON file whose fields fill a record that reflects itself.
template <class T> bool RegisterSettingsAsset(std::string_view typeName) {
    AssetType type;
    type.name = std::string(typeName);
    type.type = typeid(T);
    type.extensions = {".asset.json"};
    type.load = [name = type.name](const std::filesystem::path& file,
                                   std::string& error) -> std::unique_ptr<Asset> {
        auto asset = std::make_unique<T>();
        try {
            ReadSettingsAsset(file, name, [&](const JsonValue& fields, JsonContext& ctx) {
                ReadJsonValue(fields, *asset, ctx);
            });
        } catch (const std::exception& e) {
            error = e.what();
            return nullptr;
        }
        return asset;
    };
    AssetRegistry::Get().Add(std::move(type));
    return true;
}

#define ENGINE_REGISTER_ASSET(T)                                                                             \
    namespace {                                                                                              \
    [[maybe_unused]] const bool                                                                              \
        ENGINE_DETAIL_ASSET_CONCAT(engineAssetType_, __LINE__) = ::engine::RegisterSettingsAsset<T>(#T);     \
    }
#define ENGINE_DETAIL_ASSET_CONCAT2(a, b) a##b
#define ENGINE_DETAIL_ASSET_CONCAT(a, b) ENGINE_DETAIL_ASSET_CONCAT2(a, b)

} // namespace engine
