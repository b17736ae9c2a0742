/*
 * Finds resources under the content root's Resources folder, loads them once per world and hands
 * out raw pointers. LoadAsset asks the AssetRegistry which endings and loader belong to a type, so
 * types must be registered before they are asked for. LoadPrefab instead builds a scene file in a
 * scratch scene and moves the finished template to the hidden scene. Both keep their results,
 * failures included, in the world's ResourceCache. ReadAssetText and ReadSettingsAsset are file
 * helpers that do not touch the cache.
 */
#include "engine/data/Resources.h"

#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/World.h"
#include "engine/data/SceneFile.h"

namespace engine {

AssetRegistry& AssetRegistry::Get() {
    static AssetRegistry registry; // type metadata only: identical for every world
    return registry;
}

void AssetRegistry::Add(AssetType type) {
    // Copied out first, because the next line moves from `type`. Adding a type again replaces its
    // earlier entry.
    const std::type_index key = type.type;
    types.insert_or_assign(key, std::move(type));
}

const AssetType* AssetRegistry::Find(std::type_index type) const {
    auto it = types.find(type);
    return it == types.end() ? nullptr : &it->second;
}

// An empty file gives an empty string, not nullopt, so test the optional and not the text. `error`
// is set on failure and otherwise left alone.
std::optional<std::string> ReadAssetText(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ReadSettingsAsset(const std::filesystem::path& file, std::string_view typeName,
                       const std::function<void(const JsonValue&, JsonContext&)>& read) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw JsonError(file.string() + ": cannot be read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    const JsonValue doc = ParseJson(text.str());
    if (!doc.is_object()) {
        throw JsonError(file.string() + ": a settings asset is a JSON object");
    }
    // A file without "type" is accepted; one that names another type is refused before its fields
    // are read.
    if (auto type = doc.find("type");
        type != doc.end() && (!type->is_string() || type->get<std::string>() != typeName)) {
        throw JsonError(file.string() + ": holds a '" + type->dump() + "', not a '" + std::string(typeName) +
                        "'");
    }
    JsonContext ctx;
    ctx.enumsAsNames = true;
    auto fields = doc.find("fields");
    // Without "fields" the callback is not called, and the caller's values stay as they are.
    if (fields == doc.end()) {
        return;
    }
    try {
        read(*fields, ctx);
    } catch (const JsonError& e) {
        throw JsonError(file.string() + ": " + e.what());
    }
}

namespace {

// The world's cache of loaded resources.
class ResourceCache final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = ServiceSlot::Assets;
    // Owns the assets. The type is part of the key, so one path can hold assets of several types.
    std::map<std::pair<std::type_index, std::string>, std::unique_ptr<Asset>> assets;
    // Lookups that failed, kept so that they are not searched or logged again.
    std::map<std::pair<std::type_index, std::string>, bool> missing;
    // A null Ref marks a prefab whose build failed.
    std::map<std::string, Ref<GameObject>> prefabs;
};

std::filesystem::path ResourceRoot() {
    return World::Require().ContentRoot() / "Resources";
}

} // namespace

GameObject* Resources::LoadPrefab(std::string_view path) {
    World& world = World::Require();
    auto& cache = world.Service<ResourceCache>();
    const std::string key(path);
    if (auto it = cache.prefabs.find(key); it != cache.prefabs.end()) {
        return it->second.Get();
    }
    const std::filesystem::path file = PrefabPath(path);
    // An absent file is not remembered, unlike a failed build, so the next call looks for it
    // again.
    if (!std::filesystem::exists(file)) {
        return nullptr;
    }
    // Built into a scratch scene first so that a broken prefab leaves nothing behind.
    SceneData* scratch = world.CreateScene("prefab:" + key, SceneKind::Staging);
    try {
        SceneBuild build = BuildSceneFile(file, *scratch);
        if (build.roots.size() != 1) {
            throw SceneFileError(file.string() + ": a prefab has exactly one root object");
        }
        GameObject* root = build.roots.front();
        auto& roots = scratch->roots;
        // The scratch scene must not list the root any more when it is discarded below.
        roots.clear();
        std::vector<GameObject*> subtree{root};
        // Walks by index because push_back may move the vector's storage. Children are appended
        // while the loop runs, so it reaches the whole subtree, parents first.
        for (std::size_t i = 0; i < subtree.size(); ++i) {
            for (Transform* child : subtree[i]->transform().Children()) {
                subtree.push_back(&child->gameObject());
            }
        }
        world.HiddenScene()->roots.push_back(root);
        for (GameObject* o : subtree) {
            world.MoveToScene(*o, world.HiddenScene());
        }
        world.DiscardStagedScene(scratch);
        cache.prefabs[key] = Ref<GameObject>(root);
        return root;
    } catch (const std::exception& e) {
        world.DiscardStagedScene(scratch);
        Debug::LogError(std::string("Resources: prefab '") + key + "' could not be loaded: " + e.what());
        // Remembers the failure, so later calls return null without building and logging again.
        cache.prefabs[key] = Ref<GameObject>();
        return nullptr;
    }
}

Asset* Resources::LoadAsset(std::type_index type, std::string_view path) {
    World& world = World::Require();
    auto& cache = world.Service<ResourceCache>();
    const auto key = std::make_pair(type, std::string(path));
    if (auto it = cache.assets.find(key); it != cache.assets.end()) {
        return it->second.get();
    }
    if (cache.missing.count(key) != 0) {
        return nullptr;
    }
    const AssetType* assetType = AssetRegistry::Get().Find(type);
    if (assetType == nullptr) {
        // Not entered in `missing`, so the lookup works once the type has been registered.
        Debug::LogError("Resources: no loader for the type asked for '" + key.second + "'");
        return nullptr;
    }
    // The order of the endings is their precedence. The first file that exists decides: if it
    // fails to load, later endings are not tried.
    for (const std::string& ending : assetType->extensions) {
        const std::filesystem::path file = ResourceRoot() / (key.second + ending);
        if (!std::filesystem::exists(file)) {
            continue;
        }
        std::string error;
        std::unique_ptr<Asset> asset = assetType->load(file, error);
        if (!asset) {
            Debug::LogError("Resources: '" + key.second + "' could not be loaded: " + error);
            cache.missing[key] = true;
            return nullptr;
        }
        asset->resourcePath = key.second;
        // The last part of the path: "ui/icons/coin" gives the name "coin".
        asset->name = std::filesystem::path(key.second).filename().string();
        Asset* raw = asset.get();
        cache.assets.emplace(key, std::move(asset));
        return raw;
    }
    for (const AssetType::Alias& alias : assetType->aliases) {
        if (std::filesystem::exists(ResourceRoot() / (key.second + alias.extension))) {
            // The result has the alias's type, so Load<T> returns it only if its dynamic_cast to T
            // succeeds.
            return LoadAsset(alias.type, key.second); // cached under its own type
        }
    }
    cache.missing[key] = true;
    return nullptr;
}

bool Resources::Exists(std::string_view path) {
    const std::filesystem::path base = ResourceRoot() / std::string(path);
    for (const char* ending : {".prefab.json", ".asset.json", ".anim.json", ".controller.json", ".mixer.json",
                               ".png", ".jpg", ".jpeg", ".renderTexture.json", ".wav", ".mp4", ".webm"}) {
        // The ending is appended to the text, so a dot in the name survives: "ui/v1.2" is looked
        // for as "ui/v1.2.png".
        if (std::filesystem::exists(base.string() + ending)) {
            return true;
        }
    }
    return false;
}

} // namespace engine
