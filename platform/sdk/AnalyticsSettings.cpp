#include "platform/sdk/AnalyticsSettings.h"

#include <memory>

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/data/Resources.h"
#include "engine/core/WorldStatic.h"

namespace platform {

namespace {

// Registered under its plain name, which is what the resource file says.
[[maybe_unused]] const bool registered =
    engine::RegisterSettingsAsset<AnalyticsSettings>("AnalyticsSettings");

engine::WorldStatic<engine::Ref<AnalyticsSettings>> current{};
engine::WorldStatic<std::shared_ptr<AnalyticsSettings>> fallback{};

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
    engine::Ref<AnalyticsSettings>& ref = current.Get();
    if (AnalyticsSettings* live = ref.Get()) {
        return *live;
    }
    AnalyticsSettings* loaded =
        engine::Resources::Load<AnalyticsSettings>("Platform/Analytics/AnalyticsSettings");
    if (loaded == nullptr) {
        fallback = std::make_shared<AnalyticsSettings>();
        loaded = fallback.Get().get();
    }
    ref = loaded;
    return *loaded;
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
