// SharedUtils: the project-wide configuration every layer reads (a copy of the settings asset,
// refreshed by LumoSettings::OverrideSharedData), the log helpers of the framework ("Lumoworks: ")
// and of the advertising layers ("Coinwell: "), and the test that spots a refusal in a reply body.
//
// The fields read and assign like static fields but live in the world in force, so every fresh
// World starts again from the values below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"
#include "game/foundation/Enums.h"
#include "game/foundation/ProjectMeta.h"

class SharedUtils {
public:
    static inline engine::WorldStatic<int32_t> ProjectID{-1}; // -1: no project assigned
    static inline engine::WorldStatic<std::string> Signature{std::string()};
    static inline engine::WorldStatic<bool> EnableLogs{false};
    static inline engine::WorldStatic<bool> TestAds{false};
    static inline engine::WorldStatic<Brands> Brand{Brands::Vornic};
    // As the ad and cross-promotion layers see it: never UDP (reported as Google).
    static inline engine::WorldStatic<Platforms> Platform{Platforms::Google};
    static inline engine::WorldStatic<ProjectCategory> Category{ProjectCategory::Action};
    static inline engine::WorldStatic<Orientation> GameOrientation{Orientation::Landscape};

    static int32_t GetProjectId() { return ProjectID; }

    // "<parent of the content folder>/ProjectSettings/ProjectMeta.asset": a file of the development
    // project, not the save game.
    static std::string GetSavePath();
    // The meta file parsed, or none when it is absent (or not a JSON object, with an engine warning).
    static std::optional<ProjectMeta> GetMeta();

    // One information-level entry each, and only while EnableLogs is on at the moment of the call.
    static void ShowMessage_Lumo(std::string_view message);
    static void ShowWarning_Lumo(std::string_view message);
    static void ShowError_Lumo(std::string_view message);
    static void ShowMessage_Qu(std::string_view message);
    static void ShowWarning_Qu(std::string_view message);
    static void ShowError_Qu(std::string_view message);

    // A reply body that contains "failed", "sorry", "invalid" or "mismatch", in any case.
    static bool HasError_Qu(std::string_view query);
    // The same, but "failed" is not looked for when `ignore` is true (a valid placements reply
    // names the placement LevelFailed).
    static bool HasError_Lumo(std::string_view query, bool ignore);
};
