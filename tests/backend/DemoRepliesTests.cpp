// Each operation's reply for the demo data, read the way the game reads it: with its own wire records,
// JsonHelper and the engine's JSON reader, after the game's error tests.
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/data/Json.h"
#include "game/advertising/QuWireRecords.h"
#include "game/crosspromo/TesselWireRecords.h"
#include "game/foundation/Enums.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoWireRecords.h"
#include "tests/backend/BackendTestSupport.h"

namespace backend::test {
namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class BackendDemoReplies : public ::testing::Test {
protected:
    Demo& demo = SharedDemo();
    Http http{demo.Base()};
    const DemoSettings& s = demo.settings;
    std::string id = std::to_string(demo.settings.projectId);

    std::vector<CrossPromoId> Promoted() {
        const Response r = http.Post("/tesselads/scripts/fetchcpproject.php", {{"ProjectId", id},
                                                                               {"Signature", s.signature},
                                                                               {"Platform", s.platform},
                                                                               {"Brand", s.brand},
                                                                               {"Category", s.category}});
        auto [line1, line2] = TwoLines(r.body);
        return JsonHelper::FromJson<CrossPromoId>(ReplaceAll(line1, "Id", "Project"));
    }
};

TEST_F(BackendDemoReplies, SeedMatchesTheShippedSettingsAssets) {
    // The demo project is the game's own: number, platform, brand and category from the assets.
    EXPECT_EQ(demo.report.project, s.projectId);
    EXPECT_EQ(demo.report.brand, s.brand);
    EXPECT_EQ(demo.report.category, s.category);
    EXPECT_GE(demo.report.promoted.size(), 4u);
    EXPECT_GE(demo.report.files, 16);
}

TEST_F(BackendDemoReplies, ProjectRecordIsTheSixMemberRecord) {
    const Response r = http.Post(
        "/lumo/fetchproject.php",
        {{"ProjectId", id}, {"Signature", s.signature}, {"Version", "1.0.0"}, {"Platform", s.platform}});
    ASSERT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.Header("content-type"), "application/json");
    ASSERT_FALSE(HasErrorLumo(r.body, false)) << r.body;
    const engine::JsonValue raw = engine::ParseJson(r.body);
    ASSERT_TRUE(raw.is_object());
    EXPECT_EQ(raw.size(), 6u) << r.body;
    // Absent members would keep their defaults; start from the opposite of every expected value.
    LumoVariables v;
    v.TestAds = !s.testAds;
    v.ShowAds = !s.showAds;
    v.ShowCrossPromo = !s.crossPromo;
    v.EnableLog = !s.logs;
    v.CampaignType = CampaignType::BrandCampaign;
    engine::Json::FromJsonOverwrite(r.body, v);
    EXPECT_EQ(v.TestAds, s.testAds);
    EXPECT_EQ(v.ShowAds, s.showAds);
    EXPECT_EQ(v.ShowCrossPromo, s.crossPromo);
    EXPECT_EQ(v.EnableLog, s.logs);
    EXPECT_EQ(static_cast<int32_t>(v.CampaignType), s.campaignType);
    EXPECT_EQ(static_cast<int32_t>(v.CampaignOverride), s.campaignOverride);
}

TEST_F(BackendDemoReplies, VersionSelectsTheStoredOverride) {
    const auto beta =
        engine::Json::FromJson<LumoVariables>(http.Post("/lumo/fetchproject.php", {{"ProjectId", id},
                                                                                   {"Signature", s.signature},
                                                                                   {"Version", "0.9.0-beta"},
                                                                                   {"Platform", s.platform}})
                                                  .body);
    EXPECT_FALSE(beta.ShowAds);
    EXPECT_FALSE(beta.ShowCrossPromo);
    const auto other =
        engine::Json::FromJson<LumoVariables>(http.Post("/lumo/fetchproject.php", {{"ProjectId", id},
                                                                                   {"Signature", s.signature},
                                                                                   {"Version", "7.7.7"},
                                                                                   {"Platform", s.platform}})
                                                  .body);
    EXPECT_EQ(other.ShowAds, s.showAds);
}

TEST_F(BackendDemoReplies, PlacementsParseIntoTheGameEnumerations) {
    for (const char* platform : {"Google", "Apple", "Amazon", "UDP"}) {
        const Response r = http.Post("/lumo/fetchadplacements.php",
                                     {{"ProjectId", id}, {"Signature", s.signature}, {"Platform", platform}});
        ASSERT_EQ(r.status, 200);
        // A valid reply names LevelFailed: the game ignores "failed" here, and so must pass it.
        EXPECT_TRUE(HasErrorLumo(r.body, false));
        ASSERT_FALSE(HasErrorLumo(r.body, true)) << r.body;
        const auto rows = JsonHelper::FromJson<AdPlacementsServer>(r.body);
        ASSERT_EQ(rows.size(), 7u) << platform;
        std::set<PlacementNames> names;
        for (const AdPlacementsServer& row : rows) {
            PlacementNames name{};
            PlacementTypes type{};
            EXPECT_TRUE(engine::EnumFromString(row.Placement, name)) << row.Placement;
            EXPECT_TRUE(engine::EnumFromString(row.PlacementType, type)) << row.PlacementType;
            names.insert(name);
        }
        EXPECT_EQ(names.size(), 7u) << "every placement name once";
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.Use == 0; }), 1);
    }
}

TEST_F(BackendDemoReplies, SdkKeysAreTwoLinesOfTheRequestedPlatformsRecords) {
    const Response r =
        http.Post("/qu/fetchServerAdIds.php",
                  {{"Signature", s.sdkSignature}, {"ProjectId", id}, {"Platform", s.platform}});
    ASSERT_EQ(r.status, 200);
    ASSERT_FALSE(IsSdkKeyRefusal(r.body)) << r.body;
    const auto [line1, line2] = TwoLines(r.body);
    const auto banners = JsonHelper::FromJson<BannerData>(line1);
    const auto keys = JsonHelper::FromJson<AdIdData>(line2);
    ASSERT_EQ(banners.size(), 1u);
    ASSERT_TRUE(banners[0].Platform.has_value());
    EXPECT_EQ(*banners[0].Platform, s.platform);
    EXPECT_GE(banners[0].BannerSize, 1);
    EXPECT_LE(banners[0].BannerSize, 4);
    EXPECT_TRUE(banners[0].BannerPosition == 1 || banners[0].BannerPosition == 2);
    EXPECT_FLOAT_EQ(banners[0].AdTimer, static_cast<float>(s.adTimer));
    // The seven networks of this platform, every key filled.
    std::set<std::string> seen;
    for (const AdIdData& k : keys) {
        EXPECT_EQ(k.Platform, s.platform);
        EXPECT_FALSE(k.AdKey.empty()) << k.Network;
        seen.insert(k.Network);
    }
    EXPECT_EQ(keys.size(), 7u);
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_TRUE(seen.contains("ISKey"));
}

TEST_F(BackendDemoReplies, PromotedProjectsFollowTheCampaignScopes) {
    const Response r = http.Post("/tesselads/scripts/fetchcpproject.php", {{"ProjectId", id},
                                                                           {"Signature", s.signature},
                                                                           {"Platform", s.platform},
                                                                           {"Brand", s.brand},
                                                                           {"Category", s.category}});
    ASSERT_EQ(r.status, 200);
    ASSERT_FALSE(HasErrorQu(r.body)) << r.body;
    ASSERT_EQ(r.body.find("No Promo Message Synced"), std::string::npos);
    const auto [line1, line2] = TwoLines(r.body);
    EXPECT_NE(line1.find("\"Id\""), std::string::npos) << "campaign numbers travel under \"Id\"";
    const auto ids = JsonHelper::FromJson<CrossPromoId>(ReplaceAll(line1, "Id", "Project"));
    std::vector<int32_t> numbers;
    for (const auto& c : ids) {
        numbers.push_back(c.Project);
    }
    // Local, brand, category and universal scopes each admit one game; the other brand's does not,
    // and the game never promotes itself.
    const int32_t base = s.projectId;
    EXPECT_EQ(numbers, (std::vector<int32_t>{base + 1, base + 2, base + 3, base + 4}));
    const auto promos = JsonHelper::FromJson<PromoText>(line2);
    ASSERT_FALSE(promos.empty());
    for (const PromoText& p : promos) {
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), p.Project), numbers.end());
        EXPECT_FALSE(p.PromoMessage.empty());
    }

    // Another brand's request gets another selection: the Vornic game, not the Palisto-only local one.
    const Response other = http.Post("/tesselads/scripts/fetchcpproject.php", {{"ProjectId", id},
                                                                               {"Signature", s.signature},
                                                                               {"Platform", s.platform},
                                                                               {"Brand", "Vornic"},
                                                                               {"Category", "Casual"}});
    const auto otherIds =
        JsonHelper::FromJson<CrossPromoId>(ReplaceAll(TwoLines(other.body).first, "Id", "Project"));
    std::vector<int32_t> otherNumbers;
    for (const auto& c : otherIds) {
        otherNumbers.push_back(c.Project);
    }
    EXPECT_EQ(otherNumbers, (std::vector<int32_t>{base + 4, base + 5}));
}

TEST_F(BackendDemoReplies, AdFilesListRealFilesThatDownloadWithValidators) {
    const auto promoted = Promoted();
    ASSERT_GE(promoted.size(), 4u);
    Fields form;
    for (std::size_t i = 0; i < promoted.size(); ++i) {
        form.emplace_back("ProjectId" + std::to_string(i + 1), std::to_string(promoted[i].Project));
    }
    form.emplace_back("Signature", s.signature);
    form.emplace_back("Platform", s.platform);
    form.emplace_back("Count", std::to_string(promoted.size()));
    const Response r = http.Post("/tesselads/scripts/fetchcpadurl.php", form);
    ASSERT_EQ(r.status, 200);
    ASSERT_FALSE(HasErrorQu(r.body)) << r.body;
    const auto entries = JsonHelper::FromJson<CrossPromoURL>(r.body);
    std::set<int32_t> kinds;
    std::set<int32_t> projects;
    for (const CrossPromoURL& e : entries) {
        kinds.insert(e.AdType);
        projects.insert(e.Project);
        EXPECT_FALSE(e.Name.empty());
        EXPECT_TRUE(e.DownloadLink.starts_with("https://")) << e.DownloadLink;
        ASSERT_TRUE(e.FileLink.starts_with(std::to_string(e.Project) + "/")) << e.FileLink;

        const Response file = http.Get("/tesselads/ads/" + e.FileLink);
        ASSERT_EQ(file.status, 200) << e.FileLink;
        ASSERT_FALSE(file.body.empty());
        if (e.AdType == static_cast<int32_t>(AdTypes::ICON)) {
            EXPECT_EQ(file.Header("content-type"), "image/png");
            EXPECT_EQ(file.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        } else if (e.AdType == static_cast<int32_t>(AdTypes::INTERSTITIAL)) {
            EXPECT_EQ(file.Header("content-type"), "image/jpeg");
            EXPECT_EQ(file.body.substr(0, 3), "\xFF\xD8\xFF");
        } else {
            EXPECT_EQ(file.Header("content-type"), "video/mp4");
            EXPECT_EQ(file.body.substr(4, 4), "ftyp");
        }
        EXPECT_FALSE(file.Header("etag").empty());
        EXPECT_FALSE(file.Header("last-modified").empty());
    }
    EXPECT_EQ(projects.size(), promoted.size());
    EXPECT_EQ(kinds, (std::set<int32_t>{1, 2, 4, 7}));
}

TEST_F(BackendDemoReplies, ConditionalFileRequestsAnswer304) {
    const std::string link = "/tesselads/ads/" + std::to_string(s.projectId + 1) + "/icon.png";
    const Response full = http.Get(link);
    ASSERT_EQ(full.status, 200);
    const std::string etag = full.Header("etag");
    const std::string modified = full.Header("last-modified");

    const Response byTag = http.Get(link, {"If-None-Match: " + etag});
    EXPECT_EQ(byTag.status, 304);
    EXPECT_TRUE(byTag.body.empty());
    EXPECT_EQ(byTag.Header("etag"), etag);
    EXPECT_EQ(http.Get(link, {"If-None-Match: W/" + etag}).status, 304);
    EXPECT_EQ(http.Get(link, {"If-None-Match: \"other\", " + etag}).status, 304);
    EXPECT_EQ(http.Get(link, {"If-None-Match: \"other\""}).status, 200);

    EXPECT_EQ(http.Get(link, {"If-Modified-Since: " + modified}).status, 304);
    EXPECT_EQ(http.Get(link, {"If-Modified-Since: Thu, 01 Jan 1970 00:00:01 GMT"}).status, 200);
    // If-None-Match decides when both are present.
    EXPECT_EQ(http.Get(link, {"If-None-Match: \"other\"", "If-Modified-Since: " + modified}).status, 200);

    const Response head = http.Get(link, {}, false, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("content-length"), std::to_string(full.body.size()));
    EXPECT_TRUE(head.body.empty());
}

TEST_F(BackendDemoReplies, DevelopmentEndpoints) {
    const Response probe = http.Get("/generate_204");
    EXPECT_EQ(probe.status, 204);
    EXPECT_TRUE(probe.body.empty());
    const Response region = http.Get("/getconfig/pubvendors");
    EXPECT_EQ(region.status, 200);
    EXPECT_EQ(region.body, R"({"is_request_in_eea_or_unknown":false})");
}

} // namespace
} // namespace backend::test
