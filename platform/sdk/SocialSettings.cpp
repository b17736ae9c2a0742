#include "platform/sdk/SocialSettings.h"

#include "engine/data/SettingsAssetSlot.h"

namespace platform {

namespace {

// Registered under its plain name, which is what the resource file says.
[[maybe_unused]] const bool registered = engine::RegisterSettingsAsset<SocialSettings>("SocialSettings");

engine::SettingsAssetSlot<SocialSettings> asset{"Platform/Social/SocialSettings"};
} // namespace

SocialSettings& SocialSettings::Instance() {
    return asset.Get();
}

void SocialSettings::SetFirstApp(const std::string& label, const std::string& id) {
    if (AppLabels.empty()) {
        AppLabels.push_back(label);
    } else {
        AppLabels.front() = label;
    }
    if (AppIds.empty()) {
        AppIds.push_back(id);
    } else {
        AppIds.front() = id;
    }
}

} // namespace platform
