/*
 * Holds the mediation settings and turns the server's answer into the values the rest of the game
 * reads. SetMediationDataFromServer sorts banners and keys into one record per platform, then
 * SetMediationIDs trims the keys, stores them by service and passes some on to the analytics and
 * social SDK settings, and SetBannerValues finally picks the banner of the running platform. All
 * of it works on the single asset behind Instance(). Platform has to be in place before an answer
 * is applied, because both the ad timer and the banner are chosen by it; OnLoaded copies it from
 * the project settings.
 */
#include "game/advertising/QuSettings.h"

#include <string_view>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/data/SettingsAssetSlot.h"
#include "game/foundation/LumoSettings.h"
#include "platform/sdk/AnalyticsSettings.h"
#include "platform/sdk/SocialSettings.h"

ENGINE_REGISTER_ASSET(QuSettings)

namespace {

// Platform, brand and log switch come from the project settings: the real platform (UDP stays
// UDP here, key selection tells it apart itself).
void PullProjectSettings(QuSettings& s) {
    const LumoSettings& project = LumoSettings::Instance();
    s.Platform = project.Platform;
    s.Logs = project.EnableLogs;
    s.Brand = LumoSettings::GetProjectInfo().Brand;
}

void OnLoaded(QuSettings& s) {
    // The first pull uses the reference passed in, not Instance(), because the asset is still
    // being set up here.
    PullProjectSettings(s);
    // Again whenever the project settings re-apply their shared part (the back end's record).
    LumoSettings::OnSharedDataOverridden().Add([]() { PullProjectSettings(QuSettings::Instance()); }, &s);
}

engine::SettingsAssetSlot<QuSettings> asset{"Quorvane/Quenta/QuSettings", &OnLoaded};

// Strips blanks from both ends and keeps those inside: two spaces, "ab c" and a newline give first
// 2, last 5 and so a length of 4, "ab c". Text made only of blanks gives an empty string.
std::string Trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

AdIds EmptyIds() {
    return AdIds("", "", "", "", "", "", "");
}

// The field of a key record named by the answer's "Network" text, or null for an unknown network.
std::string* NetworkField(AdIds& ids, std::string_view network) {
    // Names are compared exactly, including letter case.
    if (network == "ISKey") {
        return &ids.ISKey;
    }
    if (network == "AdmobAppId") {
        return &ids.AdmobAppId;
    }
    if (network == "FBAppId") {
        return &ids.FBAppId;
    }
    if (network == "GAGameKey") {
        return &ids.GAGameKey;
    }
    if (network == "GASecretKey") {
        return &ids.GASecretKey;
    }
    if (network == "FPGameId") {
        return &ids.FPGameId;
    }
    if (network == "FPAPIKey") {
        return &ids.FPAPIKey;
    }
    return nullptr;
}

} // namespace

QuSettings& QuSettings::Instance() {
    return asset.Get();
}

// --- getters -------------------------------------------------------------------------------------

std::optional<std::string> QuSettings::GetSignature() {
    return Instance().UserSignature;
}
Platforms QuSettings::GetPlatform() {
    return Instance().Platform;
}
bool QuSettings::IsAdTimerEnabled() {
    return Instance().EnableTimer;
}
float QuSettings::GetAdTimer() {
    return Instance().TimerValue;
}
bool QuSettings::GetValidation() {
    return Instance().Validation;
}
bool QuSettings::EnableIconAd() {
    return Instance().enableIconAd;
}
bool QuSettings::EnableBannerAd() {
    return Instance().enableBannerAd;
}
bool QuSettings::EnableInterstitialAd() {
    return Instance().enableInterstitialAd;
}
bool QuSettings::EnableIntersitialVideoAd() {
    return Instance().enableIntersitialVideoAd;
}
bool QuSettings::EnableVideoAd() {
    return Instance().enableVideoAd;
}
bool QuSettings::EnableNativeAd() {
    return Instance().enableNativeAd;
}
bool QuSettings::EnableNativeVideoAd() {
    return Instance().enableNativeVideoAd;
}

platform::BannerSize QuSettings::GetBannerSize() {
    switch (Instance().BannerSize) {
    case BannerSizes::LARGE:
        return platform::BannerSize::Large();
    case BannerSizes::RECTANGLE:
        return platform::BannerSize::Rectangle();
    case BannerSizes::BANNER:
        return platform::BannerSize::Standard();
    case BannerSizes::SMART:
        // Shares the return below with any number outside the enumeration, which SetBannerValues
        // can store: a size of 9 also ends as Smart.
        break;
    }
    return platform::BannerSize::Smart();
}

// --- the mediation-data answer ---------------------------------------------------------------------

void QuSettings::SetMediationDataFromServer(const std::vector<BannerData>& banners,
                                            const std::vector<AdIdData>& keys) {
    // Old records are emptied first, so a platform absent from this answer keeps nothing from the
    // previous one. If a platform is listed twice, the later entry wins.
    QuSettings& s = Instance();
    s.banner_Google = BannerData();
    s.banner_Apple = BannerData();
    s.banner_Amazon = BannerData();
    for (const BannerData& banner : banners) {
        if (!banner.Platform) {
            continue;
        }
        if (*banner.Platform == "Google") {
            s.banner_Google = banner;
            // Called for each recognised platform; SetAdTimer itself ignores values that are not
            // for the running one.
            SetAdTimer(Platforms::Google, banner.AdTimer);
        } else if (*banner.Platform == "Apple") {
            s.banner_Apple = banner;
            SetAdTimer(Platforms::Apple, banner.AdTimer);
        } else if (*banner.Platform == "Amazon") {
            s.banner_Amazon = banner;
            SetAdTimer(Platforms::Amazon, banner.AdTimer);
        }
    }

    // This also guarantees that the three optionals hold a value, which the dereferences in the
    // loop rely on.
    s.Google_IDs = EmptyIds();
    s.Amazon_IDs = EmptyIds();
    s.Apple_IDs = EmptyIds();
    // Each entry carries a single key. One with platform "UDP", network "ISKey" and key " abc "
    // goes to Amazon_IDs.ISKey, and SetMediationIDs then stores it as "abc" in MEDKEY_Amazon.
    for (const AdIdData& key : keys) {
        AdIds* target = nullptr;
        if (key.Platform == "Google") {
            target = &*s.Google_IDs;
        } else if (key.Platform == "Apple") {
            target = &*s.Apple_IDs;
        } else if (key.Platform == "Amazon" || key.Platform == "UDP") {
            // UDP builds ship through the same store back end as Amazon's.
            target = &*s.Amazon_IDs;
        }
        // Entries for an unknown platform are skipped, as are unknown network names below, so the
        // server can add either without upsetting the rest.
        if (target == nullptr) {
            continue;
        }
        if (std::string* field = NetworkField(*target, key.Network)) {
            *field = key.AdKey;
        }
    }
    // Must come after both loops, since it reads the key records and, through SetBannerValues, the
    // banner records.
    SetMediationIDs();
}

void QuSettings::SetAdTimer(Platforms platform, float value) {
    QuSettings& s = Instance();
    // The timer is switched on by any platform's value, but its length is taken only from the
    // running platform's.
    s.EnableTimer = true;
    if (platform == s.Platform) {
        s.TimerValue = value;
    }
}

// Can run on records that were never filled: a missing one counts as all empty. The raw records
// stay untrimmed; only the derived values are cleaned of blanks.
void QuSettings::SetMediationIDs() {
    QuSettings& s = Instance();
    const AdIds google = s.Google_IDs.value_or(EmptyIds());
    const AdIds amazon = s.Amazon_IDs.value_or(EmptyIds());
    const AdIds apple = s.Apple_IDs.value_or(EmptyIds());

    s.MEDKEY_Google = Trim(google.ISKey);
    s.MEDKEY_Amazon = Trim(amazon.ISKey);
    s.MEDKEY_Apple = Trim(apple.ISKey);

    s.AdmobIDs_Google = AdMobIDs(Trim(google.AdmobAppId));
    s.AdmobIDs_Amazon = AdMobIDs(Trim(amazon.AdmobAppId));
    s.AdmobIDs_Apple = AdMobIDs(Trim(apple.AdmobAppId));

    // Google, then Amazon, then Apple: the last platform that has one wins.
    for (const AdIds* ids : {&google, &amazon, &apple}) {
        // An empty id is passed over. If no platform has one, the id stored earlier stays, and the
        // check further down judges that one.
        if (!ids->FBAppId.empty()) {
            s.Facebook_AppID = Trim(ids->FBAppId);
        }
    }
    for (const AdIds* ids : {&google, &amazon, &apple}) {
        // The game id alone decides, and the API key comes from the same record, so an id taken
        // here is never paired with another platform's key.
        if (!ids->FPGameId.empty()) {
            s.FramePlay_GameID = Trim(ids->FPGameId);
            s.FramePlay_APIKey = Trim(ids->FPAPIKey);
        }
    }

    s.GameAnalyticsIDs_Google = GameAnalyticsIDs(Trim(google.GAGameKey), Trim(google.GASecretKey));
    s.GameAnalyticsIDs_Amazon = GameAnalyticsIDs(Trim(amazon.GAGameKey), Trim(amazon.GASecretKey));
    s.GameAnalyticsIDs_Apple = GameAnalyticsIDs(Trim(apple.GAGameKey), Trim(apple.GASecretKey));

    // The analytics SDK knows two platform entries: 0 is the Android build, 1 the iOS build.
    platform::AnalyticsSettings& analytics = platform::AnalyticsSettings::Instance();
    // Amazon's pair is kept in the settings only, as neither entry is filled from it.
    analytics.UpdateGameKey(0, s.GameAnalyticsIDs_Google->GameKey);
    analytics.UpdateGameKey(1, s.GameAnalyticsIDs_Apple->GameKey);
    analytics.UpdateSecretKey(0, s.GameAnalyticsIDs_Google->SecretKey);
    analytics.UpdateSecretKey(1, s.GameAnalyticsIDs_Apple->SecretKey);

    // The optional may still be unset here, so it is tested before its text is.
    if (s.Facebook_AppID && !s.Facebook_AppID->empty()) {
        platform::SocialSettings::Instance().SetFirstApp(engine::Application::productName(),
                                                         *s.Facebook_AppID);
    } else {
        engine::Debug::LogError("Facebook App Id is not available on server.");
    }
    // Runs even when the social id is missing, so that error does not hold back the banner.
    SetBannerValues();
}

void QuSettings::SetBannerValues() {
    QuSettings& s = Instance();
    const BannerData* banner = nullptr;
    switch (s.Platform) {
    case Platforms::Google:
        banner = &s.banner_Google;
        break;
    case Platforms::Apple:
        banner = &s.banner_Apple;
        break;
    case Platforms::Amazon:
        banner = &s.banner_Amazon;
        break;
    // UDP has no banner record of its own, so its size and position stay as they were.
    case Platforms::UDP:
        break;
    }
    if (banner == nullptr) {
        return;
    }
    // The number is not checked against the enumeration. BannerSizes has a fixed underlying type,
    // so an unlisted number is kept as it is, and GetBannerSize deals with it.
    s.BannerSize = static_cast<BannerSizes>(banner->BannerSize);
    s.BannerPosition = banner->BannerPosition;
}

std::string QuSettings::GetRegionURL() {
    return Instance().RegionURL;
}

namespace {

// Turns an empty address into no value, so callers have one test for a missing page.
std::optional<std::string> Page(const std::string& address) {
    if (address.empty()) {
        return std::nullopt;
    }
    return address;
}

} // namespace

std::optional<std::string> QuSettings::GetPrivacyPolicyURL(Brands brand) {
    const QuSettings& s = Instance();
    switch (brand) {
    case Brands::Vornic:
        return Page(s.PrivacyPolicy_Vornic);
    case Brands::Palisto:
        return Page(s.PrivacyPolicy_Palisto);
    case Brands::Quillane:
        return Page(s.PrivacyPolicy_Quillane);
    case Brands::Durnhold:
        return Page(s.PrivacyPolicy_Durnhold);
    }
    // Reached only by a brand value without a case above, which is treated like a brand with no
    // page.
    return std::nullopt;
}

// Follows the same rules as GetPrivacyPolicyURL; a new brand needs a case in both.
std::optional<std::string> QuSettings::GetTermsOfServiceURL(Brands brand) {
    const QuSettings& s = Instance();
    switch (brand) {
    case Brands::Vornic:
        return Page(s.TermsOfService_Vornic);
    case Brands::Palisto:
        return Page(s.TermsOfService_Palisto);
    case Brands::Quillane:
        return Page(s.TermsOfService_Quillane);
    case Brands::Durnhold:
        return Page(s.TermsOfService_Durnhold);
    }
    return std::nullopt;
}
