// QuSettings: the advertising layer's settings, a settings asset loaded once per run from the
// resource "Quorvane/Quenta/QuSettings" (a fresh default instance when there is none). Two sources
// fill it at run time: it reads platform, brand and log switch from the project settings when it
// loads (and again whenever they re-apply their shared part), and the
// mediation controller hands it the back end's mediation-data answer, which is turned here into
// per-platform records and then into the active keys, the ad timer and the banner values. Nothing
// is written back: every run starts from the shipped asset.
//
// Sections: fields; loading; getters; the mediation-data answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/Asset.h"
#include "game/advertising/QuEnums.h"
#include "game/advertising/QuSettingsRecords.h"
#include "game/advertising/QuWireRecords.h"
#include "game/foundation/Enums.h"
#include "platform/sdk/BannerSize.h"

class QuSettings final : public engine::Asset {
public:
    // --- fields, in file order -------------------------------------------------------------------
    bool EnablePlugin = false;
    std::optional<std::string> UserSignature; // sent with the mediation-data request
    std::optional<std::string> BundleIdentifier;
    Brands Brand = Brands::Vornic;          // from the project settings; picks the privacy pages
    Platforms Platform = Platforms::Google; // from the project settings; UDP stays UDP here
    bool EnableTimer = true;
    float TimerValue = 20.0f; // seconds of real time without interstitials
    std::optional<std::string> MEDKEY_Google;
    std::optional<std::string> MEDKEY_Amazon;
    std::optional<std::string> MEDKEY_Apple;
    std::optional<AdMobIDs> AdmobIDs_Google;
    std::optional<AdMobIDs> AdmobIDs_Amazon;
    std::optional<AdMobIDs> AdmobIDs_Apple;
    std::optional<std::string> Facebook_AppID;
    std::optional<std::string> FramePlay_GameID;
    std::optional<std::string> FramePlay_APIKey;
    std::optional<GameAnalyticsIDs> GameAnalyticsIDs_Google;
    std::optional<GameAnalyticsIDs> GameAnalyticsIDs_Amazon;
    std::optional<GameAnalyticsIDs> GameAnalyticsIDs_Apple;
    std::optional<AdIds> Google_IDs; // raw key records of the last answer, untrimmed
    std::optional<AdIds> Amazon_IDs;
    std::optional<AdIds> Apple_IDs;
    BannerData banner_Google;
    BannerData banner_Apple;
    BannerData banner_Amazon;
    std::optional<std::string> error;
    std::vector<std::string> SKAdNetworkIDs;
    BannerSizes BannerSize = BannerSizes::SMART;
    int32_t BannerPosition = 2; // the SDK's position code: 1 top, 2 bottom
    bool enableIconAd = false;
    bool enableBannerAd = false;
    bool enableInterstitialAd = true;
    bool enableIntersitialVideoAd = true;
    bool enableVideoAd = true;
    bool enableNativeAd = true;
    bool enableNativeVideoAd = true;
    bool Logs = false; // a copy only: the log helpers read SharedUtils::EnableLogs
    bool Validation = false;
    // Where the consent flow asks whether the device is in the EEA (GET, answer
    // {"is_request_in_eea_or_unknown": bool}); the local back end answers it in development.
    std::string RegionURL = "http://127.0.0.1:8080/getconfig/pubvendors";
    // The privacy-policy and terms-of-service pages of each publishing brand.
    std::string PrivacyPolicy_Vornic;
    std::string TermsOfService_Vornic;
    std::string PrivacyPolicy_Palisto;
    std::string TermsOfService_Palisto;
    std::string PrivacyPolicy_Quillane;
    std::string TermsOfService_Quillane;
    std::string PrivacyPolicy_Durnhold;
    std::string TermsOfService_Durnhold;

    template <class V> void Reflect(V& v) {
        v.Field("EnablePlugin", EnablePlugin);
        v.Field("UserSignature", UserSignature);
        v.Field("BundleIdentifier", BundleIdentifier);
        v.Field("Brand", Brand);
        v.Field("Platform", Platform);
        v.Field("EnableTimer", EnableTimer);
        v.Field("TimerValue", TimerValue);
        v.Field("MEDKEY_Google", MEDKEY_Google);
        v.Field("MEDKEY_Amazon", MEDKEY_Amazon);
        v.Field("MEDKEY_Apple", MEDKEY_Apple);
        v.Field("AdmobIDs_Google", AdmobIDs_Google);
        v.Field("AdmobIDs_Amazon", AdmobIDs_Amazon);
        v.Field("AdmobIDs_Apple", AdmobIDs_Apple);
        v.Field("Facebook_AppID", Facebook_AppID);
        v.Field("FramePlay_GameID", FramePlay_GameID);
        v.Field("FramePlay_APIKey", FramePlay_APIKey);
        v.Field("GameAnalyticsIDs_Google", GameAnalyticsIDs_Google);
        v.Field("GameAnalyticsIDs_Amazon", GameAnalyticsIDs_Amazon);
        v.Field("GameAnalyticsIDs_Apple", GameAnalyticsIDs_Apple);
        v.Field("Google_IDs", Google_IDs);
        v.Field("Amazon_IDs", Amazon_IDs);
        v.Field("Apple_IDs", Apple_IDs);
        v.Field("banner_Google", banner_Google);
        v.Field("banner_Apple", banner_Apple);
        v.Field("banner_Amazon", banner_Amazon);
        v.Field("error", error);
        v.Field("SKAdNetworkIDs", SKAdNetworkIDs);
        v.Field("BannerSize", BannerSize);
        v.Field("BannerPosition", BannerPosition);
        v.Field("enableIconAd", enableIconAd);
        v.Field("enableBannerAd", enableBannerAd);
        v.Field("enableInterstitialAd", enableInterstitialAd);
        v.Field("enableIntersitialVideoAd", enableIntersitialVideoAd);
        v.Field("enableVideoAd", enableVideoAd);
        v.Field("enableNativeAd", enableNativeAd);
        v.Field("enableNativeVideoAd", enableNativeVideoAd);
        v.Field("Logs", Logs);
        v.Field("Validation", Validation);
        v.Field("RegionURL", RegionURL);
        v.Field("PrivacyPolicy_Vornic", PrivacyPolicy_Vornic);
        v.Field("TermsOfService_Vornic", TermsOfService_Vornic);
        v.Field("PrivacyPolicy_Palisto", PrivacyPolicy_Palisto);
        v.Field("TermsOfService_Palisto", TermsOfService_Palisto);
        v.Field("PrivacyPolicy_Quillane", PrivacyPolicy_Quillane);
        v.Field("TermsOfService_Quillane", TermsOfService_Quillane);
        v.Field("PrivacyPolicy_Durnhold", PrivacyPolicy_Durnhold);
        v.Field("TermsOfService_Durnhold", TermsOfService_Durnhold);
    }

    // --- loading -----------------------------------------------------------------------------------
    // Always an instance: the resource, or a fresh default one, with the project settings' platform,
    // brand and log switch. Lives as long as the world.
    static QuSettings& Instance();

    // --- getters -----------------------------------------------------------------------------------
    static std::optional<std::string> GetSignature();
    static Platforms GetPlatform();
    static bool IsAdTimerEnabled();
    static float GetAdTimer();
    static bool GetValidation();
    // The SDK's size for BannerSize; an unknown code gives the adaptive (smart) banner.
    static platform::BannerSize GetBannerSize();
    static bool EnableIconAd();
    static bool EnableBannerAd();
    static bool EnableInterstitialAd();
    static bool EnableIntersitialVideoAd();
    static bool EnableVideoAd();
    static bool EnableNativeAd();
    static bool EnableNativeVideoAd();
    static std::string GetRegionURL();
    // The brand's pages; null for a brand outside the four or an empty address.
    static std::optional<std::string> GetPrivacyPolicyURL(Brands brand);
    static std::optional<std::string> GetTermsOfServiceURL(Brands brand);

    // --- the mediation-data answer -----------------------------------------------------------------
    // Replaces every per-platform banner and key record with the answer's, in one pass, then
    // derives the active values (SetMediationIDs). Unknown platforms and networks are skipped.
    static void SetMediationDataFromServer(const std::vector<BannerData>& banners,
                                           const std::vector<AdIdData>& keys);
    // Any banner record switches the timer on; only the current platform's sets its length.
    static void SetAdTimer(Platforms platform, float value);
    // Active keys, ids and the SDK settings objects from the raw records, trimmed of blanks.
    static void SetMediationIDs();
    // Banner size and position of the current platform's banner record (UDP: unchanged).
    static void SetBannerValues();
};
