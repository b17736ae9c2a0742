// Resources::Load<T>(path): the app's built-in resources under content/Resources, by path without
// extension, cached per world. A missing resource gives null; an unusable file also logs an error.
#pragma once

#include <string_view>
#include <type_traits>
#include <typeindex>

#include "engine/core/GameObject.h"
#include "engine/data/Asset.h"

namespace engine {

class Resources {
public:
    template <class T> static T* Load(std::string_view path) {
        if constexpr (std::is_same_v<T, GameObject>) {
            return LoadPrefab(path);
        } else {
            static_assert(std::is_base_of_v<Asset, T>,
                          "Resources::Load<T>: T is GameObject (a prefab) or an Asset type");
            return dynamic_cast<T*>(LoadAsset(typeid(T), path));
        }
    }
    // The prefab's template object: never active, never awake; Instantiate() builds live copies.
    static GameObject* LoadPrefab(std::string_view path);
    static Asset* LoadAsset(std::type_index type, std::string_view path);
    // True when some file for `path` exists (any known ending).
    static bool Exists(std::string_view path);
};

} // namespace engine
