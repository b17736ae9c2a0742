#include "platform/sdk/SocialSettings.h"

#include <memory>

#include "engine/core/World.h"
#include "engine/data/Resources.h"
#include "engine/core/WorldStatic.h"

namespace platform {

namespace {

// Registered under its plain name, which is what the resource file says.
[[maybe_unused]] const bool registered = engine::RegisterSettingsAsset<SocialSettings>("SocialSettings");

engine::WorldStatic<engine::Ref<SocialSettings>> current{};
engine::WorldStatic<std::shared_ptr<SocialSettings>> fallback{};
} // namespace

SocialSettings& SocialSettings::Instance() {
    engine::Ref<SocialSettings>& ref = current.Get();
    if (SocialSettings* live = ref.Get()) {
        return *live;
    }
    SocialSettings* loaded = engine::Resources::Load<SocialSettings>("Platform/Social/SocialSettings");
    if (loaded == nullptr) {
        fallback = std::make_shared<SocialSettings>();
        loaded = fallback.Get().get();
    }
    ref = loaded;
    return *loaded;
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
