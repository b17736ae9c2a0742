// LumoSettings: the framework's project configuration, a settings asset loaded once per run from
// the resource "Quorvane/Lumoworks/LumoSettings" (a fresh default instance when there is none).
// The back end may override some values in memory for the run; nothing is written back, so every
// launch starts again from the shipped asset. OverrideSharedData copies the project-wide part into
// SharedUtils and then raises OnSharedDataOverridden, on which the mediation settings (which read
// platform, brand and log switch from here when they load) read them again.
//
// Sections: fields; loading; getters; mutators; editor-side operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/data/Asset.h"
#include "engine/data/RefJson.h"
#include "engine/texture/Texture.h"
#include "game/foundation/AdPlacements.h"
#include "game/foundation/Enums.h"
#include "game/foundation/ProjectInfo.h"

class LumoSettings final : public engine::Asset {
public:
    // --- fields, in file order -------------------------------------------------------------------
    std::optional<std::string> UserSignature; // the back end's credential; lives only in the asset
    int32_t ProjectID = 0;                    // -1: not assigned
    Platforms Platform = Platforms::Google;
    Orientation ProjectOrientation = Orientation::Landscape;
    ProjectInfo ProjectData_Google;
    ProjectInfo ProjectData_Apple;
    ProjectInfo ProjectData_Amazon;
    ProjectInfo ProjectData_UDP;
    std::optional<std::string> AppleID;
    engine::Ref<engine::Texture2D> Icon;
    bool EnableAdvertisements = false;
    bool EnableTestAds = false;
    bool EnableCrossPromo = false;

private:
    ::CampaignType CampaignType = ::CampaignType::LocalCampaign;
    // While UniversalCampaign the universal campaign is received; any other value ends the override.
    ::CampaignType ReceiveUniversalAds = ::CampaignType::UniversalCampaign;

public:
    bool EnableLogs = false;
    std::string RateUs_Google = "Not Fetched";
    std::string RateUs_Amazon = "Not Fetched";
    std::string RateUs_Apple = "Not Fetched";
    std::string MoreGames_Google = "Not Fetched";
    std::string MoreGames_Amazon = "Not Fetched";
    std::string MoreGames_Apple = "Not Fetched";
    std::string SocialMedia_Facebook = "Not Fetched";
    std::string SocialMedia_Instagram = "Not Fetched";
    std::string SocialMedia_Youtube = "Not Fetched";
    std::optional<std::string> PromoText_1;
    std::optional<std::string> PromoText_2;
    std::optional<std::string> PromoText_3;
    std::vector<engine::Ref<engine::Texture2D>> InterstitialAds;
    // Video clips; typed as plain assets until the engine has a video clip type.
    std::vector<engine::Ref<engine::Asset>> InterstitialVideoAds;
    std::vector<engine::Ref<engine::Asset>> VideoAds;
    bool EnableGameStore = false;
    bool FadeTransition = true;
    float FadeSpeed = 1.5f; // 0 to 5
    float DefaultTimeScale = 1.0f;
    float PauseTimeScale = 0.01f; // not 0: waits in game time must still end under a pause
    bool LockLevels = true;
    int32_t PlayableLevels = 10;
    bool LockPlayers = true;
    int32_t TotalPlayers = 3;
    std::vector<AdPlacements> AdPlacement;

private:
    Stage ProjectStage = Stage::TESTING;

public:
    // Where every back-end request goes (a path is appended), and any reliable address that
    // proves the internet can be reached. Values of the asset, so a build can point elsewhere.
    std::string BackendURL = "http://127.0.0.1:8080";
    std::string ProbeURL = "http://127.0.0.1:8080/generate_204";

    template <class V> void Reflect(V& v) {
        v.Field("UserSignature", UserSignature);
        v.Field("ProjectID", ProjectID);
        v.Field("Platform", Platform);
        v.Field("ProjectOrientation", ProjectOrientation);
        v.Field("ProjectData_Google", ProjectData_Google);
        v.Field("ProjectData_Apple", ProjectData_Apple);
        v.Field("ProjectData_Amazon", ProjectData_Amazon);
        v.Field("ProjectData_UDP", ProjectData_UDP);
        v.Field("AppleID", AppleID);
        v.Field("Icon", Icon);
        v.Field("EnableAdvertisements", EnableAdvertisements);
        v.Field("EnableTestAds", EnableTestAds);
        v.Field("EnableCrossPromo", EnableCrossPromo);
        v.Field("CampaignType", CampaignType);
        v.Field("ReceiveUniversalAds", ReceiveUniversalAds);
        v.Field("EnableLogs", EnableLogs);
        v.Field("RateUs_Google", RateUs_Google);
        v.Field("RateUs_Amazon", RateUs_Amazon);
        v.Field("RateUs_Apple", RateUs_Apple);
        v.Field("MoreGames_Google", MoreGames_Google);
        v.Field("MoreGames_Amazon", MoreGames_Amazon);
        v.Field("MoreGames_Apple", MoreGames_Apple);
        v.Field("SocialMedia_Facebook", SocialMedia_Facebook);
        v.Field("SocialMedia_Instagram", SocialMedia_Instagram);
        v.Field("SocialMedia_Youtube", SocialMedia_Youtube);
        v.Field("PromoText_1", PromoText_1);
        v.Field("PromoText_2", PromoText_2);
        v.Field("PromoText_3", PromoText_3);
        v.Field("InterstitialAds", InterstitialAds);
        v.Field("InterstitialVideoAds", InterstitialVideoAds);
        v.Field("VideoAds", VideoAds);
        v.Field("EnableGameStore", EnableGameStore);
        v.Field("FadeTransition", FadeTransition);
        v.Field("FadeSpeed", FadeSpeed);
        v.Field("DefaultTimeScale", DefaultTimeScale);
        v.Field("PauseTimeScale", PauseTimeScale);
        v.Field("LockLevels", LockLevels);
        v.Field("PlayableLevels", PlayableLevels);
        v.Field("LockPlayers", LockPlayers);
        v.Field("TotalPlayers", TotalPlayers);
        v.Field("AdPlacement", AdPlacement);
        v.Field("ProjectStage", ProjectStage);
        v.Field("BackendURL", BackendURL);
        v.Field("ProbeURL", ProbeURL);
    }

    // --- loading -----------------------------------------------------------------------------------
    // The asset of this run: loaded on first use, or a fresh default instance when the resource is
    // missing or holds something else. Lives as long as the world.
    static LumoSettings& Instance();

    // Raised at the end of every OverrideSharedData, once SharedUtils is current.
    using onSharedDataOverridden = engine::Event<void()>;
    static onSharedDataOverridden& OnSharedDataOverridden();

    // --- getters -----------------------------------------------------------------------------------
    static std::optional<std::string> GetSignature();
    static int32_t GetProjectID();
    static Platforms GetPlatform();
    static Stage GetProjectStage();
    static bool IsAdvertisementsEnabled();
    static bool IsCrossPromoEnabled();
    static bool IsGameStoreEnabled();
    static bool EnableFadeTransition();
    static float GetFadeSpeed();
    static float GetDefaultTimeScale();
    static float GetPauseTimeScale();
    static int32_t GetPlayableLevels();
    static bool GetLockLevels();
    static int32_t GetTotalPlayers();
    static bool GetLockPlayers();
    static std::string GetFacebookURL();
    static std::string GetInstagramURL();
    static std::string GetYoutubeURL();
    static std::string GetBackendURL();
    static std::string GetProbeURL();

    // By the selected platform; an unknown platform value gives an empty record, Durnhold and no links.
    static ProjectInfo GetProjectInfo();
    static ProjectInfo GetProjectInfoExplicit(Platforms platform);
    static Brands GetBrand();
    static std::optional<std::string> GetRateUsURL();
    static std::optional<std::string> GetMoreGamesURL();
    // "Quorvane/BrandLogo/<brand name>", or null when there is no such picture.
    static engine::Texture2D* GetBrandLogo();
    // The first row of the table with that name, in list order.
    static std::optional<AdPlacements> GetPlacementByName(PlacementNames placementName);

    // --- mutators (in memory, for the rest of the run) ------------------------------------------
    static void OverrideProjectSettings(bool testAds, bool advertisements, bool crossPromo, bool logs,
                                        ::CampaignType campaignType, ::CampaignType campaignOverride);
    static void OverridePlacements(std::vector<AdPlacements> placements);
    static void OverrideSharedData();
    static void SetTotalPlayers(int32_t playersCount);
    static void ResetAdvertisementsData();

    // --- editor-side operations (the settings editor's buttons; the game never calls them) -------
    // 35 to 55 characters pass; `errorMessage` says why anything else fails.
    static bool ValidateSignature(const std::optional<std::string>& signature, std::string& errorMessage);
    // Copies name, brand, category and bundle of the Google record to the selected other platform.
    void CopyGoogleSettingstoOthers();
    void ResetAllSettings();
};
