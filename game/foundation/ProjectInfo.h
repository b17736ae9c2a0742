// ProjectInfo: the store record of the project on one platform.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "game/foundation/Enums.h"

class ProjectInfo {
public:
    std::string ProjectName;
    Brands Brand = Brands::Vornic;
    ProjectCategory Category = ProjectCategory::Action;
    std::string BundleIdentifier; // the store package name
    std::string Version;
    int32_t BuildCode = 0;

    ProjectInfo() = default;
    // Version and build code stay empty: they belong to each store's own release.
    ProjectInfo(std::string projectName, Brands brand, ProjectCategory category, std::string bundleIdentifier)
        : ProjectName(std::move(projectName)), Brand(brand), Category(category),
          BundleIdentifier(std::move(bundleIdentifier)) {}

    template <class V> void Reflect(V& v) {
        v.Field("ProjectName", ProjectName);
        v.Field("Brand", Brand);
        v.Field("Category", Category);
        v.Field("BundleIdentifier", BundleIdentifier);
        v.Field("Version", Version);
        v.Field("BuildCode", BuildCode);
    }
};
