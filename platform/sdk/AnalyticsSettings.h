// AnalyticsSettings: the analytics SDK's own settings object, a resource of the SDK
// ("Platform/Analytics/AnalyticsSettings"), holding the game key and secret key of each platform
// entry the SDK reports for. The mediation settings write the keys the back end delivers into it
// at run time; nothing is written back to the resource.
#pragma once

#include <string>
#include <vector>

#include "engine/data/Asset.h"

namespace platform {

struct AnalyticsPlatformEntry {
    std::string Platform; // the SDK's platform label, e.g. "Android"
    std::string GameKey;
    std::string SecretKey;

    template <class V> void Reflect(V& v) {
        v.Field("Platform", Platform);
        v.Field("GameKey", GameKey);
        v.Field("SecretKey", SecretKey);
    }
};

class AnalyticsSettings final : public engine::Asset {
public:
    // Entry 0 is the Android build, entry 1 the iOS build, as the SDK's editor sets them up.
    std::vector<AnalyticsPlatformEntry> Platforms{{"Android", "", ""}, {"iOS", "", ""}};

    template <class V> void Reflect(V& v) { v.Field("Platforms", Platforms); }

    // The resource, or a fresh instance with the two default entries when it is missing.
    static AnalyticsSettings& Instance();

    // An index without an entry is a set-up fault of the SDK: logged as an engine error, ignored.
    void UpdateGameKey(int index, const std::string& key);
    void UpdateSecretKey(int index, const std::string& key);
};

} // namespace platform
