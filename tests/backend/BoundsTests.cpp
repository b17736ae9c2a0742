// What the back end holds and serves stays bounded: field lengths, the reply cache in bytes, partial
// files of interrupted copies, and numbers it writes into replies.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "backend/Limits.h"
#include "backend/OpenStore.h"
#include "backend/Service.h"
#include "game/advertising/QuWireRecords.h"
#include "game/foundation/JsonHelper.h"
#include "tests/backend/BackendTestSupport.h"

namespace backend::test {
namespace {

namespace fs = std::filesystem;

TEST(BackendFieldCaps, EachFieldIsRefusedJustPastItsCap) {
    auto server = StartOwnServer(1);
    const SmallWorld w = PopulateSmallWorld(server->Store(), server->Files());
    Http http(server->Base());
    auto project = [&](std::string signature, std::string version, std::string platform) {
        return http.Post("/lumo/fetchproject.php", {{"ProjectId", "42"},
                                                    {"Signature", std::move(signature)},
                                                    {"Version", std::move(version)},
                                                    {"Platform", std::move(platform)}});
    };
    struct Case {
        std::string what;
        Response reply;
        bool refusedAsTooLong;
    };
    const std::vector<Case> cases = {
        {"version at its cap", project(w.signature, std::string(limits::kVersion, '1'), "Google"), false},
        {"version one past", project(w.signature, std::string(limits::kVersion + 1, '1'), "Google"), true},
        {"60 KB version", project(w.signature, std::string(60000, '1'), "Google"), true},
        {"signature one past", project(std::string(limits::kSignature + 1, 's'), "1", "Google"), true},
        {"platform one past", project(w.signature, "1", std::string(limits::kName + 1, 'G')), true},
        {"a field no operation reads is bounded by the body cap only",
         http.Post("/lumo/fetchproject.php", {{"ProjectId", "42"},
                                              {"Signature", w.signature},
                                              {"Version", "1"},
                                              {"Platform", "Google"},
                                              {"Padding", std::string(4000, 'p')}}),
         false},
        {"ProjectIdN one past",
         http.Post("/tesselads/scripts/fetchcpadurl.php",
                   {{"ProjectId1", std::string(limits::kNumber + 1, '4')},
                    {"Signature", w.signature},
                    {"Platform", "Google"},
                    {"Count", "1"}}),
         true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.reply.status, 200) << c.what;
        EXPECT_EQ(c.reply.body == refusal::kTooLong, c.refusedAsTooLong) << c.what << ": " << c.reply.body;
        if (c.refusedAsTooLong) {
            EXPECT_TRUE(HasErrorLumo(c.reply.body, false)) << "the game must read it as a refusal";
        }
    }
    EXPECT_FALSE(HasErrorLumo(cases[0].reply.body, false)) << cases[0].reply.body;
}

// A worker's reply cache never holds more bytes than its budget, however many distinct versions
// are asked for; replies still come out right after it is emptied.
TEST(BackendReplyCache, IsBoundedInBytes) {
    TempDir dir;
    const std::string location = FreshStore(dir.Path());
    const SmallWorld w = PopulateSmallWorld(location, dir.Path() / "files");
    FilesRoot files(dir.Path() / "files");
    ServiceOptions options;
    options.maxCacheEntries = 1u << 20; // only the byte budget can bound it here
    options.maxCacheBytes = 16 * 1024;
    Service service(OpenStore(location), files, options);
    std::size_t largest = 0;
    std::string firstBody;
    for (int i = 0; i < 2000; ++i) {
        std::string version = std::to_string(i);
        version.resize(limits::kVersion, 'v');
        const std::string body = FormEncode(
            {{"ProjectId", "42"}, {"Signature", w.signature}, {"Version", version}, {"Platform", "Google"}});
        Request request;
        request.method = Method::Post;
        request.target = "/lumo/fetchproject.php";
        request.body = body;
        Reply reply;
        std::string error;
        service.Handle(request, reply, error);
        ASSERT_EQ(reply.status, 200) << error;
        ASSERT_FALSE(HasErrorLumo(reply.body, false)) << reply.body;
        if (i == 0) {
            firstBody = reply.body;
        }
        EXPECT_EQ(reply.body, firstBody);
        largest = std::max(largest, service.CacheBytes());
    }
    EXPECT_LE(largest, options.maxCacheBytes);
    EXPECT_GT(largest, options.maxCacheBytes / 2) << "the cache is used, not bypassed";
    EXPECT_EQ(service.CacheMisses(), 2000u);
}

// `file add` copies under "<name>.part" and renames; a killed copy leaves the partial file. It is
// never served, and the next start of the server removes it.
TEST(BackendPartialFiles, AreNeverServedAndGoAtStart) {
    TempDir dir;
    const std::string location = FreshStore(dir.Path());
    PopulateSmallWorld(location, dir.Path() / "files");
    const fs::path partial = dir.Path() / "files" / "43" / "icon.png.part";
    const fs::path nested = dir.Path() / "files" / "43" / "deeper" / "clip.mp4.part";
    fs::create_directories(nested.parent_path());
    for (const fs::path& p : {partial, nested}) {
        std::ofstream(p, std::ios::binary) << "half a file";
    }
    EXPECT_FALSE(FilesRoot::IsSafeLink("43/icon.png.part"));
    {
        // A folder opened without the start-up clean-up still refuses the partial name.
        FilesRoot files(dir.Path() / "files");
        EXPECT_FALSE(files.Open("43/icon.png.part").has_value());
        EXPECT_TRUE(files.Open("43/icon.png").has_value());
    }
    ServerOptions options;
    if (OnPostgres()) {
        options.store = location;
    } else {
        options.database = location;
    }
    options.files = dir.Path() / "files";
    options.threads = 1;
    std::string log;
    options.logSink = [&log](std::string_view chunk) { log.append(chunk); };
    {
        Server server(options);
        server.Start();
        Http http(server.BaseUrl());
        EXPECT_EQ(http.Get("/tesselads/ads/43/icon.png.part").status, 404);
        EXPECT_EQ(http.Get("/tesselads/ads/43/icon.png").status, 200);
    }
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(nested));
    EXPECT_TRUE(fs::exists(dir.Path() / "files" / "43" / "icon.png"));
    EXPECT_NE(log.find("removed 2 partial file"), std::string::npos) << log;
}

// A non-finite timer that reached the database some other way than the admin command (which refuses
// it) is left out of the SDK-key reply: the game's reader must be able to read the answer.
TEST(BackendSdkKeys, ANonFiniteStoredTimerNeverReachesTheReply) {
    auto server = StartOwnServer(1);
    const SmallWorld w = PopulateSmallWorld(server->Store(), server->Files());
    OpenStore(server->Store())->PutBanner(42, {"Apple", 3, 1, 30.0});
    OpenStore(server->Store())->PutKey(42, {"Apple", "ISKey", "apple-key"});
    // As the database's own shell would: straight into the table, past the store's checks.
    if (OnPostgres()) {
        PGconn* c = PQconnectdb(server->Store().c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult* r = PQexec(c, "UPDATE banners SET ad_timer = 'Infinity'");
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(server->Store().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE banners SET ad_timer = 9e999", nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    {
        const auto store = OpenStore(server->Store());
        store->PutKey(42, {"Google", "FBAppId", "fb"}); // a write through the store: caches refresh
        ASSERT_TRUE(std::isinf(store->Mediation(42).banners.at(0).adTimer)) << "the case under test";
    }
    Http http(server->Base());
    for (const std::string platform : {"Google", "Apple"}) {
        const Response r =
            http.Post("/qu/fetchServerAdIds.php",
                      {{"Signature", w.sdkSignature}, {"ProjectId", "42"}, {"Platform", platform}});
        ASSERT_FALSE(IsSdkKeyRefusal(r.body)) << r.body;
        EXPECT_EQ(r.body.find("null"), std::string::npos) << r.body;
        const auto [line1, line2] = TwoLines(r.body);
        EXPECT_TRUE(JsonHelper::FromJson<BannerData>(line1).empty()) << line1;
        const auto keys = JsonHelper::FromJson<AdIdData>(line2);
        ASSERT_FALSE(keys.empty()) << line2;
        EXPECT_EQ(keys[0].Platform, platform);
    }
}

} // namespace
} // namespace backend::test
