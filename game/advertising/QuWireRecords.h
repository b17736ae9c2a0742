// Records of the mediation-data exchange: the two-line reply of "/qu/fetchServerAdIds.php".
// Line 1 is {"Data": [BannerData...]}, line 2 is {"Data": [AdIdData...]}; each line is read with
// JsonHelper::FromJson. AdIds is the per-platform record the settings build from the key records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// A banner record: "Platform" ("Google", "Apple" or "Amazon"), "BannerSize" (a BannerSizes code),
// "BannerPosition" (1 top, 2 bottom), "AdTimer" (seconds). A new record has no platform and zeros.
struct BannerData {
    std::optional<std::string> Platform;
    int32_t BannerSize = 0;
    int32_t BannerPosition = 0;
    float AdTimer = 0.0f;

    template <class V> void Reflect(V& v) {
        v.Field("Platform", Platform);
        v.Field("BannerSize", BannerSize);
        v.Field("BannerPosition", BannerPosition);
        v.Field("AdTimer", AdTimer);
    }
};

// A key record: "Platform" ("Google", "Apple", "Amazon" or "UDP"), "Network" (one of "ISKey",
// "AdmobAppId", "FBAppId", "GAGameKey", "GASecretKey", "FPGameId", "FPAPIKey"), "AdKey" (the value).
struct AdIdData {
    std::string Platform;
    std::string Network;
    std::string AdKey;

    template <class V> void Reflect(V& v) {
        v.Field("Platform", Platform);
        v.Field("Network", Network);
        v.Field("AdKey", AdKey);
    }
};

// The seven service identifiers of one platform, built from seven texts in this order.
struct AdIds {
    std::string ISKey;
    std::string AdmobAppId;
    std::string FBAppId;
    std::string GAGameKey;
    std::string GASecretKey;
    std::string FPGameId;
    std::string FPAPIKey;

    AdIds() = default;
    AdIds(std::string isKey, std::string admobAppId, std::string fbAppId, std::string gaGameKey,
          std::string gaSecretKey, std::string fpGameId, std::string fpApiKey)
        : ISKey(std::move(isKey)), AdmobAppId(std::move(admobAppId)), FBAppId(std::move(fbAppId)),
          GAGameKey(std::move(gaGameKey)), GASecretKey(std::move(gaSecretKey)), FPGameId(std::move(fpGameId)),
          FPAPIKey(std::move(fpApiKey)) {}

    template <class V> void Reflect(V& v) {
        v.Field("ISKey", ISKey);
        v.Field("AdmobAppId", AdmobAppId);
        v.Field("FBAppId", FBAppId);
        v.Field("GAGameKey", GAGameKey);
        v.Field("GASecretKey", GASecretKey);
        v.Field("FPGameId", FPGameId);
        v.Field("FPAPIKey", FPAPIKey);
    }
};
