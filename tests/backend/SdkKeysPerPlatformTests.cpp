// The SDK-key reply of each platform, applied by the game's own mediation settings: every build ends
// up with its own platform's keys and banner, never another platform's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/OpenStore.h"
#include "engine/testing/TestWorld.h"
#include "game/advertising/QuSettings.h"
#include "game/foundation/JsonHelper.h"
#include "tests/backend/BackendTestSupport.h"

namespace backend::test {
namespace {

constexpr const char* kNetworks[] = {"ISKey",       "AdmobAppId", "FBAppId", "GAGameKey",
                                     "GASecretKey", "FPGameId",   "FPAPIKey"};

std::string KeyOf(const std::string& platform, const std::string& network) {
    return platform + "-" + network;
}

TEST(BackendSdkKeysPerPlatform, EachBuildGetsItsOwnPlatformThroughTheGamesReader) {
    auto server = StartOwnServer(1);
    const SmallWorld w = PopulateSmallWorld(server->Store(), server->Files());
    {
        // Every platform fully keyed with texts naming their platform; banners with distinct timers.
        const auto opened = OpenStore(server->Store());
        Store& store = *opened;
        for (const std::string platform : {"Google", "Apple", "Amazon", "UDP"}) {
            for (const char* network : kNetworks) {
                store.PutKey(42, {platform, network, KeyOf(platform, network)});
            }
        }
        store.PutBanner(42, {"Google", 4, 2, 21.0});
        store.PutBanner(42, {"Apple", 3, 1, 22.0});
        store.PutBanner(42, {"Amazon", 1, 1, 23.0});
    }
    struct Case {
        std::string platform;
        Platforms build;
        std::string banner;                      // the banner record the build gets
        float timer;                             // and its timer
        std::optional<AdIds> QuSettings::*filed; // where the game files the keys
    };
    const std::vector<Case> cases = {
        {"Google", Platforms::Google, "Google", 21.0f, &QuSettings::Google_IDs},
        {"Apple", Platforms::Apple, "Apple", 22.0f, &QuSettings::Apple_IDs},
        {"Amazon", Platforms::Amazon, "Amazon", 23.0f, &QuSettings::Amazon_IDs},
        {"UDP", Platforms::UDP, "Amazon", 23.0f, &QuSettings::Amazon_IDs},
    };
    Http http(server->Base());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        const Response r =
            http.Post("/qu/fetchServerAdIds.php",
                      {{"Signature", w.sdkSignature}, {"ProjectId", "42"}, {"Platform", c.platform}});
        ASSERT_FALSE(IsSdkKeyRefusal(r.body)) << r.body;
        const auto [line1, line2] = TwoLines(r.body);
        const auto banners = JsonHelper::FromJson<BannerData>(line1);
        ASSERT_EQ(banners.size(), 1u) << line1;
        EXPECT_EQ(banners[0].Platform, c.banner);

        engine::testkit::TestWorld world;
        QuSettings& s = QuSettings::Instance();
        s.Platform = c.build;
        QuSettings::SetMediationDataFromServer(banners, JsonHelper::FromJson<AdIdData>(line2));

        const AdIds& ids = *(s.*c.filed);
        EXPECT_EQ(ids.ISKey, KeyOf(c.platform, "ISKey"));
        EXPECT_EQ(ids.AdmobAppId, KeyOf(c.platform, "AdmobAppId"));
        EXPECT_EQ(ids.GAGameKey, KeyOf(c.platform, "GAGameKey"));
        // The cross-platform "last non-empty wins" fields now carry this platform's values.
        EXPECT_EQ(s.Facebook_AppID, KeyOf(c.platform, "FBAppId"));
        EXPECT_EQ(s.FramePlay_GameID, KeyOf(c.platform, "FPGameId"));
        EXPECT_EQ(s.FramePlay_APIKey, KeyOf(c.platform, "FPAPIKey"));
        // Amazon and UDP builds start the SDK with Google's app key, and get nothing else of Google's.
        const bool googleAppKey = c.build == Platforms::Amazon || c.build == Platforms::UDP;
        if (googleAppKey) {
            EXPECT_EQ(s.Google_IDs->ISKey, KeyOf("Google", "ISKey"));
            EXPECT_EQ(s.Google_IDs->FBAppId, "");
            EXPECT_EQ(s.Google_IDs->AdmobAppId, "");
        }
        for (std::optional<AdIds> QuSettings::*other :
             {&QuSettings::Google_IDs, &QuSettings::Apple_IDs, &QuSettings::Amazon_IDs}) {
            if (other != c.filed && !(googleAppKey && other == &QuSettings::Google_IDs)) {
                EXPECT_EQ((s.*other)->ISKey, "") << "no other platform's records";
            }
        }
        if (c.build != Platforms::UDP) {
            EXPECT_FLOAT_EQ(s.TimerValue, c.timer);
        }
        EXPECT_TRUE(s.EnableTimer);
    }
}

} // namespace
} // namespace backend::test
