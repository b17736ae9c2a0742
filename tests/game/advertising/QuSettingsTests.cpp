/*
 * Checks how the advertising settings singleton is filled and read back. Its values come from
 * three places: an asset loaded on first use, the shared project settings copied over it, and the
 * records of a server answer passed to SetMediationDataFromServer. The tests put a TestWorld in
 * place before they touch the singleton, then look at its fields, its static getters and the SDK
 * settings objects it writes to. A server answer is a pair of lists, banner records and key
 * records, and a test leaves one empty when it is only interested in the other.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/testing/TestWorld.h"
#include "game/advertising/QuSettings.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoSettings.h"
#include "platform/sdk/AnalyticsSettings.h"
#include "platform/sdk/SocialSettings.h"
#include "tests/game/support/GameTestSupport.h"

using engine::LogLevel;

namespace {

// Builds one banner record as the server would send it. Size and position are raw integer codes,
// so a test can pass a number without going through the enum that the settings use.
BannerData Banner(const char* platform, int size, int position, float timer) {
    BannerData b;
    b.Platform = platform;
    b.BannerSize = size;
    b.BannerPosition = position;
    b.AdTimer = timer;
    return b;
}

// Builds one key record. Platform and network are free text on purpose: the tests also send names
// that the settings must skip, such as "Windows" and "Unknown".
AdIdData Key(const char* platform, const char* network, const char* key) {
    AdIdData k;
    k.Platform = platform;
    k.Network = network;
    k.AdKey = key;
    return k;
}

} // namespace

// Pins the values players get before any server answer: a valid signature, a 20 second timer, a
// smart banner at position 2 and no Google mediation key.
TEST(QuSettings, TheShippedAssetLoads) {
    engine::testkit::TestWorld t;
    const QuSettings& s = QuSettings::Instance();
    EXPECT_EQ(s.resourcePath, "Quorvane/Quenta/QuSettings");
    // Receives the reason for a refused signature, so a failure prints the cause and not just
    // false.
    std::string why;
    EXPECT_TRUE(LumoSettings::ValidateSignature(QuSettings::GetSignature(), why)) << why;
    EXPECT_TRUE(QuSettings::IsAdTimerEnabled());
    EXPECT_FLOAT_EQ(QuSettings::GetAdTimer(), 20.0f);
    EXPECT_EQ(QuSettings::GetBannerSize(), platform::BannerSize::Smart());
    EXPECT_EQ(s.BannerPosition, 2);
    EXPECT_FALSE(s.MEDKEY_Google.has_value()) << "no key ships in the asset";
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0);
}

// Platform, brand and log switch belong to the project settings, and the advertising settings hold
// copies. The copies are taken at load and again on OverrideSharedData, so the test runs each case
// through both routes.
TEST(QuSettings, PlatformBrandAndLogSwitchComeFromTheProjectSettingsAtLoadAndAfterEachOverride) {
    struct Case {
        Platforms platform;
        bool logs;
        Brands brand;
    };
    // UDP stays UDP here (the shared configuration says Google).
    const Case cases[] = {{Platforms::UDP, true, Brands::Quillane},
                          {Platforms::Apple, false, Brands::Durnhold}};
    // With true, the settings already exist when the project changes, so only the explicit
    // override can bring the new values in. With false, the first Instance() call comes after the
    // change and must pick them up while loading.
    for (bool loadFirst : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(engine::EnumToString(c.platform)) + (loadFirst ? " loaded first" : ""));
            // A new world for each combination makes the later Instance() call a first load again.
            // Sharing one world would let values from the previous case satisfy the checks.
            engine::testkit::TestWorld t;
            if (loadFirst) {
                QuSettings::Instance(); // loaded before the project settings change
            }
            LumoSettings& project = LumoSettings::Instance();
            project.Platform = c.platform;
            project.EnableLogs = c.logs;
            // Both platform records get the same brand, so one statement serves the UDP case and
            // the Apple case alike.
            project.ProjectData_Apple.Brand = project.ProjectData_UDP.Brand = c.brand;
            if (loadFirst) {
                EXPECT_NE(QuSettings::GetPlatform(), c.platform) << "nothing changes until they re-apply";
                LumoSettings::OverrideSharedData();
            }
            const QuSettings& s = QuSettings::Instance();
            EXPECT_EQ(s.Platform, c.platform);
            EXPECT_EQ(s.Logs, c.logs);
            EXPECT_EQ(s.Brand, c.brand);
        }
    }
}

// Without an asset the singleton must still be usable, so this lists the defaults a new instance
// carries. Changing a default in the settings type means changing it here too.
TEST(QuSettings, AMissingAssetGivesANewInstance) {
    gametest::ScratchContent empty(false);
    engine::testkit::TestWorld t(empty.Options());
    const QuSettings& s = QuSettings::Instance();
    // Two calls must return the same object. If a missing asset led to a new instance each time,
    // values written through one call would be lost to the next.
    EXPECT_EQ(&s, &QuSettings::Instance());
    EXPECT_FALSE(s.EnablePlugin);
    EXPECT_FALSE(QuSettings::GetSignature().has_value());
    EXPECT_EQ(s.Brand, Brands::Vornic);
    EXPECT_EQ(QuSettings::GetPlatform(), Platforms::Google);
    EXPECT_TRUE(QuSettings::IsAdTimerEnabled());
    EXPECT_FLOAT_EQ(QuSettings::GetAdTimer(), 20.0f);
    EXPECT_EQ(s.BannerSize, BannerSizes::SMART);
    EXPECT_EQ(s.BannerPosition, 2);
    EXPECT_FALSE(QuSettings::EnableIconAd());
    EXPECT_FALSE(QuSettings::EnableBannerAd());
    EXPECT_TRUE(QuSettings::EnableInterstitialAd());
    EXPECT_TRUE(QuSettings::EnableIntersitialVideoAd());
    EXPECT_TRUE(QuSettings::EnableVideoAd());
    EXPECT_TRUE(QuSettings::EnableNativeAd());
    EXPECT_TRUE(QuSettings::EnableNativeVideoAd());
    EXPECT_FALSE(QuSettings::GetValidation());
    EXPECT_FALSE(s.Logs);
    // The platform name is optional, and an unset one marks a banner record that no server answer
    // has filled.
    EXPECT_FALSE(s.banner_Google.Platform.has_value());
}

// Codes 1 to 4 each have their own SDK size. Codes outside that range, here 0 and 9, fall back to
// the smart banner, so an unexpected number from the server still gives a usable size.
TEST(QuSettings, BannerSizeCodes) {
    engine::testkit::TestWorld t;
    struct Case {
        int code;
        platform::BannerSize size;
    };
    const Case cases[] = {{1, platform::BannerSize::Large()},    {2, platform::BannerSize::Rectangle()},
                          {3, platform::BannerSize::Standard()}, {4, platform::BannerSize::Smart()},
                          {0, platform::BannerSize::Smart()},    {9, platform::BannerSize::Smart()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The cast stores the raw code as it is, which is how numbers beyond the known sizes get
        // into the field for the fallback cases.
        QuSettings::Instance().BannerSize = static_cast<BannerSizes>(c.code);
        EXPECT_EQ(QuSettings::GetBannerSize(), c.size);
    }
}

// Runs the whole path from text to settings: the JSON is parsed into records and the records are
// applied. It guards the field names of the wire format, which the tests that build records by
// hand cannot do.
TEST(QuSettings, TheAnswerReadsThroughTheWireRecords) {
    engine::testkit::TestWorld t;
    const std::string body =
        R"({"Data":[{"Platform":"Google","BannerSize":1,"BannerPosition":1,"AdTimer":45}]})"
        "\n"
        R"({"Data":[{"Platform":"Google","Network":"ISKey","AdKey":"g-key"},)"
        R"({"Platform":"Google","Network":"FBAppId","AdKey":"fb-1"}]})";
    // The answer is two JSON documents, banners on the first line and keys on the second. The cut
    // is at the first newline, and split + 1 leaves that newline out of the second document.
    const std::size_t split = body.find('\n');
    QuSettings::SetMediationDataFromServer(JsonHelper::FromJson<BannerData>(body.substr(0, split)),
                                           JsonHelper::FromJson<AdIdData>(body.substr(split + 1)));
    const QuSettings& s = QuSettings::Instance();
    EXPECT_EQ(s.MEDKEY_Google, "g-key");
    EXPECT_FLOAT_EQ(s.TimerValue, 45.0f);
    // The wire carries the number 1 and the settings hold the enum value LARGE, so this also
    // checks the conversion.
    EXPECT_EQ(s.BannerSize, BannerSizes::LARGE);
    EXPECT_EQ(s.BannerPosition, 1);
    EXPECT_EQ(s.Facebook_AppID, "fb-1");
}

// Key records are applied in list order, so of the two Apple ISKey records "apple-second" is what
// remains. Records with an unknown platform or network are dropped without disturbing the others.
TEST(QuSettings, KeysFollowTheirPlatformAndTheLaterRecordWins) {
    engine::testkit::TestWorld t;
    QuSettings::SetMediationDataFromServer({}, {
                                                   Key("Amazon", "ISKey", "amazon-key"),
                                                   Key("UDP", "AdmobAppId", "udp-admob"),
                                                   Key("Apple", "ISKey", "apple-first"),
                                                   Key("Apple", "ISKey", "apple-second"),
                                                   Key("Windows", "ISKey", "skipped"),
                                                   Key("Google", "Unknown", "skipped"),
                                               });
    const QuSettings& s = QuSettings::Instance();
    EXPECT_EQ(s.MEDKEY_Google, "") << "an Amazon build still has no key at start-up";
    EXPECT_EQ(s.MEDKEY_Amazon, "amazon-key");
    EXPECT_EQ(s.MEDKEY_Apple, "apple-second");
    EXPECT_EQ(s.Amazon_IDs->AdmobAppId, "udp-admob") << "UDP records fill the Amazon record";
    EXPECT_EQ(s.AdmobIDs_Amazon->AppID, "udp-admob");
    // The skipped records must not end up under Google, the platform of this build. Its fields are
    // present but empty after the call, which differs from the unset key in the shipped asset.
    EXPECT_EQ(s.Google_IDs->ISKey, "");
    EXPECT_EQ(s.Google_IDs->AdmobAppId, "");
}

// Each key is kept twice: as received in the per-platform record, and trimmed in the value that
// the SDKs are given. The ISKey shows both, with "  g-key\t" in Google_IDs and "g-key" in
// MEDKEY_Google.
TEST(QuSettings, BlanksAreTrimmedInTheActiveValuesOnly) {
    engine::testkit::TestWorld t;
    QuSettings::SetMediationDataFromServer({}, {
                                                   Key("Google", "ISKey", "  g-key\t"),
                                                   Key("Google", "AdmobAppId", " ca-app "),
                                                   Key("Google", "GAGameKey", " game "),
                                                   Key("Google", "GASecretKey", "secret\n"),
                                                   Key("Google", "FBAppId", " 1234 "),
                                               });
    const QuSettings& s = QuSettings::Instance();
    EXPECT_EQ(s.Google_IDs->ISKey, "  g-key\t");
    EXPECT_EQ(s.MEDKEY_Google, "g-key");
    EXPECT_EQ(s.AdmobIDs_Google->AppID, "ca-app");
    EXPECT_EQ(s.GameAnalyticsIDs_Google->GameKey, "game");
    EXPECT_EQ(s.GameAnalyticsIDs_Google->SecretKey, "secret");
    EXPECT_EQ(s.Facebook_AppID, "1234");
}

// Follows one settings object through three answers. Banner records for the platforms are stored
// side by side, but only the one matching the current platform sets the active size and position.
TEST(QuSettings, BannerRecordsSetTheTimerAndTheBannerOfThisPlatform) {
    engine::testkit::TestWorld t;
    QuSettings& s = QuSettings::Instance();
    // Switched off first, so the later check can only pass if the call itself turned the timer on.
    s.EnableTimer = false;
    QuSettings::SetMediationDataFromServer(
        {Banner("Google", 3, 1, 30.0f), Banner("Apple", 2, 2, 90.0f), Banner("Windows", 1, 1, 5.0f)}, {});
    EXPECT_TRUE(s.EnableTimer) << "any banner record switches the timer on";
    EXPECT_FLOAT_EQ(s.TimerValue, 30.0f) << "from the Google record only";
    // Code 3 from the Google record. The Apple record would have given 2 and the Windows record 1,
    // so a mix-up of platforms shows here.
    EXPECT_EQ(s.BannerSize, BannerSizes::BANNER);
    EXPECT_EQ(s.BannerPosition, 1);
    EXPECT_EQ(s.banner_Apple.BannerSize, 2);
    EXPECT_FALSE(s.banner_Amazon.Platform.has_value());

    // A later answer replaces every banner record; one without this platform leaves zeros.
    QuSettings::SetMediationDataFromServer({Banner("Apple", 1, 1, 10.0f)}, {});
    EXPECT_FALSE(s.banner_Google.Platform.has_value());
    // Compared as an integer because the value is the bare code 0 of an empty record.
    // GetBannerSize still answers with the smart size through its fallback.
    EXPECT_EQ(static_cast<int>(s.BannerSize), 0);
    EXPECT_EQ(QuSettings::GetBannerSize(), platform::BannerSize::Smart());
    EXPECT_EQ(s.BannerPosition, 0);
    // The timer is treated differently from the size and position: with no Google record it keeps
    // the earlier 30 and takes neither a zero nor Apple's 10.
    EXPECT_FLOAT_EQ(s.TimerValue, 30.0f);

    // UDP builds keep their banner values.
    s.Platform = Platforms::UDP;
    // Chosen to differ from the Google record that follows. If a UDP build applied that record,
    // its code 1 would turn this into LARGE.
    s.BannerSize = BannerSizes::RECTANGLE;
    QuSettings::SetMediationDataFromServer({Banner("Google", 1, 1, 10.0f)}, {});
    EXPECT_EQ(s.BannerSize, BannerSizes::RECTANGLE);
}

// Shows how ids of several platforms are reduced to the single values and lists the SDKs read. The
// key list is uneven on purpose: some platforms lack an id or one half of a pair.
TEST(QuSettings, ServiceIdsAndTheSdkSettingsObjects) {
    engine::testkit::TestWorld t;
    QuSettings::SetMediationDataFromServer({}, {
                                                   Key("Google", "GAGameKey", "g-game"),
                                                   Key("Google", "GASecretKey", "g-secret"),
                                                   Key("Apple", "GAGameKey", "a-game"),
                                                   Key("Apple", "GASecretKey", "a-secret"),
                                                   Key("Amazon", "GAGameKey", "z-game"),
                                                   Key("Google", "FBAppId", "fb-google"),
                                                   Key("Amazon", "FBAppId", "fb-amazon"),
                                                   Key("Google", "FPGameId", "fp-google"),
                                                   Key("Google", "FPAPIKey", "fp-google-api"),
                                                   Key("Apple", "FPGameId", "fp-apple"),
                                               });
    const QuSettings& s = QuSettings::Instance();
    EXPECT_EQ(s.Facebook_AppID, "fb-amazon") << "the last platform that has one";
    // Game id and API key come from one platform as a pair. Apple is the last with a game id and
    // sent no API key, so the key is empty; keeping "fp-google-api" would join one platform's id
    // to another's key.
    EXPECT_EQ(s.FramePlay_GameID, "fp-apple");
    EXPECT_EQ(s.FramePlay_APIKey, "") << "taken together with the game id";
    EXPECT_EQ(s.GameAnalyticsIDs_Amazon->GameKey, "z-game");

    const auto& entries = platform::AnalyticsSettings::Instance().Platforms;
    // Google and Apple get an entry, in that order, while Amazon's game key stays in the settings
    // only. The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].GameKey, "g-game");
    EXPECT_EQ(entries[0].SecretKey, "g-secret");
    EXPECT_EQ(entries[1].GameKey, "a-game");
    EXPECT_EQ(entries[1].SecretKey, "a-secret");

    const platform::SocialSettings& social = platform::SocialSettings::Instance();
    ASSERT_EQ(social.AppIds.size(), 1u);
    EXPECT_EQ(social.AppIds[0], "fb-amazon");
    EXPECT_EQ(social.AppLabels[0], engine::Application::productName());
    EXPECT_EQ(t.logs().Count(LogLevel::Error), 0);
}

// The report depends on the id held after the call, not on the answer alone: an empty answer is an
// error only while no earlier id exists.
TEST(QuSettings, WithoutASocialAppIdTheEarlierOneStaysAndTheGapIsReported) {
    engine::testkit::TestWorld t;
    QuSettings::SetMediationDataFromServer({}, {});
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "Facebook App Id is not available on server."), 1);
    EXPECT_TRUE(platform::SocialSettings::Instance().AppIds.empty());

    // An Apple id is enough to fill the shared field on a Google build, and it is the value the
    // following empty answer must leave alone.
    QuSettings::SetMediationDataFromServer({}, {Key("Apple", "FBAppId", "fb")});
    QuSettings::SetMediationDataFromServer({}, {});
    EXPECT_EQ(QuSettings::Instance().Facebook_AppID, "fb") << "all empty: the field keeps its value";
    // The count covers the whole test, so it is still the one from the first call. The third call
    // finds "fb" in place and reports nothing.
    EXPECT_EQ(t.logs().Count(LogLevel::Error, "Facebook App Id is not available on server."), 1);
}
