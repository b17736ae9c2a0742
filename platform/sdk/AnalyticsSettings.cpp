/*
 * Gives access to one settings asset held in a slot and changes the keys of its platform entries
 * in memory. Both update methods go through EntryAt, which checks the index.
 */
#include "platform/sdk/AnalyticsSettings.h"

#include "engine/core/Debug.h"
#include "engine/data/SettingsAssetSlot.h"

namespace platform {

namespace {

// Registered under its plain name, which is what the resource file says.
[[maybe_unused]] const bool registered =
    engine::RegisterSettingsAsset<AnalyticsSettings>("AnalyticsSettings");

engine::SettingsAssetSlot<AnalyticsSettings> asset{"Platform/Analytics/AnalyticsSettings"};

// Returns null after logging an error when the index is out of range: with the two default
// entries, 0 and 1 pass while -1 and 2 fail. The pointer goes into the Platforms vector, so use it
// before that vector is resized.
AnalyticsPlatformEntry* EntryAt(AnalyticsSettings& settings, int index, const char* operation) {
    if (index < 0 || static_cast<std::size_t>(index) >= settings.Platforms.size()) {
        engine::Debug::LogError(std::string("AnalyticsSettings.") + operation + ": no platform entry " +
                                std::to_string(index));
        return nullptr;
    }
    return &settings.Platforms[static_cast<std::size_t>(index)];
}

} // namespace

AnalyticsSettings& AnalyticsSettings::Instance() {
    return asset.Get();
}

void AnalyticsSettings::UpdateGameKey(int index, const std::string& key) {
    if (AnalyticsPlatformEntry* entry = EntryAt(*this, index, "UpdateGameKey")) {
        entry->GameKey = key;
    }
}

void AnalyticsSettings::UpdateSecretKey(int index, const std::string& key) {
    if (AnalyticsPlatformEntry* entry = EntryAt(*this, index, "UpdateSecretKey")) {
        entry->SecretKey = key;
    }
}

} // namespace platform
