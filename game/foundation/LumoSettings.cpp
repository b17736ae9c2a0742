/*
 * Serves the project-wide settings from one shared asset and copies part of them into SharedUtils.
 * The getters read the asset on every call, so a change made by a mutator shows at the next read.
 * The SharedUtils values are copies and keep their old content until OverrideSharedData runs
 * again, which GameManager does before it creates its services. Answers that depend on the
 * platform are picked from per-platform records and links. The last group of functions checks,
 * copies and resets values for the editor side.
 */
#include "game/foundation/LumoSettings.h"

#include <utility>

#include "engine/core/WorldStatic.h"
#include "engine/data/Resources.h"
#include "engine/data/SettingsAssetSlot.h"
#include "game/foundation/SharedUtils.h"

ENGINE_REGISTER_ASSET(LumoSettings)

namespace {

engine::SettingsAssetSlot<LumoSettings> asset{"Quorvane/Lumoworks/LumoSettings"};
// The event is held apart from the asset, so subscribers are not part of the settings data.
engine::WorldStatic<LumoSettings::onSharedDataOverridden> sharedDataOverridden{};

// Returns a pointer into the settings object, not a copy, so it is good only as long as that
// object. A number that matches no enumerator, which a cast or loaded data can produce, gives
// null, and both callers handle that.
const ProjectInfo* RecordOf(const LumoSettings& s, Platforms platform) {
    switch (platform) {
    case Platforms::Google:
        return &s.ProjectData_Google;
    case Platforms::Apple:
        return &s.ProjectData_Apple;
    case Platforms::Amazon:
        return &s.ProjectData_Amazon;
    case Platforms::UDP:
        return &s.ProjectData_UDP;
    }
    return nullptr;
}

} // namespace

LumoSettings& LumoSettings::Instance() {
    return asset.Get();
}

LumoSettings::onSharedDataOverridden& LumoSettings::OnSharedDataOverridden() {
    return sharedDataOverridden.Get();
}

// --- getters -------------------------------------------------------------------------------------

std::optional<std::string> LumoSettings::GetSignature() {
    // Returned by value, like the other texts below: the caller's copy does not follow later
    // changes to the settings.
    return Instance().UserSignature;
}
int32_t LumoSettings::GetProjectID() {
    return Instance().ProjectID;
}
Platforms LumoSettings::GetPlatform() {
    return Instance().Platform;
}
Stage LumoSettings::GetProjectStage() {
    return Instance().ProjectStage;
}
bool LumoSettings::IsAdvertisementsEnabled() {
    return Instance().EnableAdvertisements;
}
bool LumoSettings::IsCrossPromoEnabled() {
    return Instance().EnableCrossPromo;
}
bool LumoSettings::IsGameStoreEnabled() {
    return Instance().EnableGameStore;
}
bool LumoSettings::EnableFadeTransition() {
    return Instance().FadeTransition;
}
float LumoSettings::GetFadeSpeed() {
    return Instance().FadeSpeed;
}
float LumoSettings::GetDefaultTimeScale() {
    return Instance().DefaultTimeScale;
}
float LumoSettings::GetPauseTimeScale() {
    return Instance().PauseTimeScale;
}
int32_t LumoSettings::GetPlayableLevels() {
    return Instance().PlayableLevels;
}
bool LumoSettings::GetLockLevels() {
    return Instance().LockLevels;
}
int32_t LumoSettings::GetTotalPlayers() {
    return Instance().TotalPlayers;
}
bool LumoSettings::GetLockPlayers() {
    return Instance().LockPlayers;
}
std::string LumoSettings::GetFacebookURL() {
    return Instance().SocialMedia_Facebook;
}
std::string LumoSettings::GetInstagramURL() {
    return Instance().SocialMedia_Instagram;
}
std::string LumoSettings::GetYoutubeURL() {
    return Instance().SocialMedia_Youtube;
}
std::string LumoSettings::GetBackendURL() {
    return Instance().BackendURL;
}
std::string LumoSettings::GetProbeURL() {
    return Instance().ProbeURL;
}

ProjectInfo LumoSettings::GetProjectInfo() {
    return GetProjectInfoExplicit(Instance().Platform);
}

ProjectInfo LumoSettings::GetProjectInfoExplicit(Platforms platform) {
    const ProjectInfo* record = RecordOf(Instance(), platform);
    // The caller gets a copy, so editing it does not change the settings. An unknown platform
    // gives a default-built record, not an error.
    return record != nullptr ? *record : ProjectInfo();
}

Brands LumoSettings::GetBrand() {
    const ProjectInfo* record = RecordOf(Instance(), Instance().Platform);
    // Reads the one field in place and spares the copy of the whole record that GetProjectInfo
    // makes. The fallback for an unknown platform is fixed here and does not come from a default
    // ProjectInfo.
    return record != nullptr ? record->Brand : Brands::Durnhold;
}

std::optional<std::string> LumoSettings::GetRateUsURL() {
    const LumoSettings& s = Instance();
    switch (s.Platform) {
    case Platforms::Google:
        return s.RateUs_Google;
    case Platforms::Apple:
        return s.RateUs_Apple;
    case Platforms::Amazon:
        return s.RateUs_Amazon;
    case Platforms::UDP:
        return std::string("UPD RateUs");
    }
    // Reached only with a platform value outside the enumeration; the caller can tell this from a
    // link that is set but empty.
    return std::nullopt;
}

std::optional<std::string> LumoSettings::GetMoreGamesURL() {
    const LumoSettings& s = Instance();
    switch (s.Platform) {
    case Platforms::Google:
        return s.MoreGames_Google;
    case Platforms::Apple:
        return s.MoreGames_Apple;
    case Platforms::Amazon:
        return s.MoreGames_Amazon;
    case Platforms::UDP:
        // UDP has no link of this kind, so it leaves the switch and ends in the same empty result
        // as an unknown platform.
        break;
    }
    return std::nullopt;
}

engine::Texture2D* LumoSettings::GetBrandLogo() {
    const std::string_view brand = engine::EnumToString(GetBrand());
    // Without a name the path would end at the folder, so the load is skipped and the caller gets
    // null.
    if (brand.empty()) {
        return nullptr;
    }
    return engine::Resources::Load<engine::Texture2D>("Quorvane/BrandLogo/" + std::string(brand));
}

std::optional<AdPlacements> LumoSettings::GetPlacementByName(PlacementNames placementName) {
    // The first matching row wins, so a later duplicate has no effect. The row comes back even
    // when its Use is false: callers must check Use themselves, and an empty result means only
    // that no row has this name.
    for (const AdPlacements& placement : Instance().AdPlacement) {
        if (placement.PlacementName == placementName) {
            return placement;
        }
    }
    return std::nullopt;
}

// --- mutators ------------------------------------------------------------------------------------

void LumoSettings::OverrideProjectSettings(bool testAds, bool advertisements, bool crossPromo, bool logs,
                                           ::CampaignType campaignType, ::CampaignType campaignOverride) {
    // The changes go straight into the shared asset. EnableLogs and EnableTestAds also have copies
    // in SharedUtils, which stay as they were until OverrideSharedData is called.
    LumoSettings& s = Instance();
    s.EnableTestAds = testAds;
    s.EnableAdvertisements = advertisements;
    s.EnableCrossPromo = crossPromo;
    s.EnableLogs = logs;
    s.CampaignType = campaignType;
    // Despite the parameter's name, this does not replace campaignType: the two values are stored
    // side by side.
    s.ReceiveUniversalAds = campaignOverride;
}

void LumoSettings::OverridePlacements(std::vector<AdPlacements> placements) {
    // Replaces the whole table and merges nothing: a placement absent from the new list is gone,
    // and an empty list leaves GetPlacementByName with nothing to find.
    Instance().AdPlacement = std::move(placements);
}

void LumoSettings::OverrideSharedData() {
    const LumoSettings& s = Instance();
    // Taken from the real platform's record. On a UDP build, Brand and Category below therefore
    // come from the UDP record, although the platform handed on is Google.
    const ProjectInfo info = GetProjectInfo();

    SharedUtils::ProjectID = s.ProjectID;
    // A missing signature becomes an empty string, so readers of SharedUtils cannot tell the two
    // apart.
    SharedUtils::Signature = s.UserSignature.value_or(std::string());
    SharedUtils::EnableLogs = s.EnableLogs;
    SharedUtils::TestAds = s.EnableTestAds;
    SharedUtils::Brand = info.Brand;
    SharedUtils::GameOrientation = s.ProjectOrientation;
    // The ad and cross-promotion layers know UDP builds as Google ones.
    SharedUtils::Platform = s.Platform == Platforms::UDP ? Platforms::Google : s.Platform;
    SharedUtils::Category = info.Category;

    // Settings of other layers that copy project-wide values (the mediation settings) re-read them.
    OnSharedDataOverridden().Invoke();
}

void LumoSettings::SetTotalPlayers(int32_t playersCount) {
    Instance().TotalPlayers = playersCount;
}

void LumoSettings::ResetAdvertisementsData() {
    LumoSettings& s = Instance();
    // Only the loaded ad content is dropped; the switches and the placement table stay.
    s.Icon = nullptr;
    s.InterstitialAds.clear();
    // clear() alone keeps the vector's storage; this asks for it to be released too, as is done
    // for the two lists below.
    s.InterstitialAds.shrink_to_fit();
    s.VideoAds.clear();
    s.VideoAds.shrink_to_fit();
    s.InterstitialVideoAds.clear();
    s.InterstitialVideoAds.shrink_to_fit();
}

// --- editor-side operations ----------------------------------------------------------------------

bool LumoSettings::ValidateSignature(const std::optional<std::string>& signature, std::string& errorMessage) {
    // Empty and badly sized signatures get different messages. errorMessage is written only on
    // failure, so after a success it still holds whatever the caller had in it.
    if (!signature || signature->empty()) {
        errorMessage = "Please provide your user signature !";
        return false;
    }
    // Only the length is checked, with both ends included: 35 and 55 characters pass, 34 and 56 do
    // not.
    if (signature->size() >= 35 && signature->size() <= 55) {
        return true;
    }
    errorMessage = "Please provide a valid user signature !";
    return false;
}

void LumoSettings::CopyGoogleSettingstoOthers() {
    // Stays null when the current platform is Google, which would otherwise be copied onto itself,
    // or is unknown; the function then returns without a change.
    ProjectInfo* target = nullptr;
    switch (Platform) {
    case Platforms::Apple:
        target = &ProjectData_Apple;
        break;
    case Platforms::Amazon:
        target = &ProjectData_Amazon;
        break;
    case Platforms::UDP:
        target = &ProjectData_UDP;
        break;
    case Platforms::Google:
        break;
    }
    if (target == nullptr) {
        return;
    }
    // Only the record of the platform now selected is overwritten. To fill all three others, the
    // call has to be repeated with Platform set to each in turn.
    const ProjectInfo& google = ProjectData_Google;
    *target = ProjectInfo(google.ProjectName, google.Brand, google.Category, google.BundleIdentifier);
}

// Resets the four project records and AppleID only. Ad switches, placements, levels and links keep
// their values, and SharedUtils is not refreshed here.
void LumoSettings::ResetAllSettings() {
    ProjectData_Google = ProjectInfo();
    ProjectData_Apple = ProjectInfo();
    ProjectData_Amazon = ProjectInfo();
    ProjectData_UDP = ProjectInfo();
    AppleID = std::string();
}
