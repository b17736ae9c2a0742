// SettingsAssetSlot<T>: the idiom of a settings asset used through a static Instance(): loaded once
// per world from the app's resources by path, or, when nothing usable is there (missing, or a file
// of another type), a fresh default instance that the slot owns for the rest of the world's life.
//
//     namespace { engine::SettingsAssetSlot<LumoSettings> asset{"Quorvane/Lumoworks/LumoSettings"}; }
//     LumoSettings& LumoSettings::Instance() { return asset.Get(); }
//
// `onLoad` (optional) runs once on the instance just taken, loaded or fresh, before Get() returns
// it: the place for a settings object to pull what it needs from another one.
#pragma once

#include <memory>
#include <string_view>
#include <type_traits>

#include "engine/core/Ref.h"
#include "engine/core/WorldStatic.h"
#include "engine/data/Asset.h"
#include "engine/data/Resources.h"

namespace engine {

template <class T> class SettingsAssetSlot {
    static_assert(std::is_base_of_v<Asset, T>, "SettingsAssetSlot<T>: T must be an Asset type");

public:
    using OnLoad = void (*)(T&);

    // `path` is relative to content/Resources, without extension; it must outlive the slot (a
    // string literal).
    explicit SettingsAssetSlot(std::string_view path, OnLoad onLoad = nullptr)
        : resourcePath(path), loaded(onLoad) {}
    SettingsAssetSlot(const SettingsAssetSlot&) = delete;
    SettingsAssetSlot& operator=(const SettingsAssetSlot&) = delete;

    // Always an instance: the resource, or the defaults.
    T& Get() const {
        Ref<T>& ref = current.Get();
        if (T* live = ref.Get()) {
            return *live;
        }
        T* asset = Resources::Load<T>(resourcePath);
        if (asset == nullptr) {
            std::unique_ptr<T>& owned = fallback.Get();
            owned = std::make_unique<T>();
            asset = owned.get();
        }
        ref = asset;
        if (loaded != nullptr) {
            loaded(*asset);
        }
        return *asset;
    }

    // True when the instance in use is the defaults (no usable resource); loads first if needed.
    bool IsFallback() const {
        T& asset = Get();
        return fallback.Get().get() == &asset;
    }

    std::string_view Path() const { return resourcePath; }

private:
    std::string_view resourcePath;
    OnLoad loaded;
    WorldStatic<Ref<T>> current{};
    WorldStatic<std::unique_ptr<T>> fallback{};
};

} // namespace engine
