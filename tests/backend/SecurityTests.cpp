// The file path cannot leave the files folder; SQL metacharacters are plain text everywhere; the
// store keeps no credential; the log never shows one.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include "backend/Credentials.h"
#include "backend/OpenStore.h"
#include "backend/SqliteStore.h"
#include "engine/data/Json.h"
#include "game/advertising/QuWireRecords.h"
#include "game/crosspromo/TesselWireRecords.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoWireRecords.h"
#include "tests/backend/BackendTestSupport.h"

namespace backend::test {
namespace {

namespace fs = std::filesystem;

// Every test here runs against its own server over a freshly populated small world, with a secret
// file placed beside the served folder. Tests act from two sides: they write through a Store
// opened on the same location, or drop files into the folder, and then judge what comes back over
// HTTP, in the stored bytes or in the log. SetUp must start the server first, because the world
// and the extra files go into the store and folder it names. Members are destroyed in reverse
// order, so the client goes before the server it talks to.
class BackendSecurity : public ::testing::Test {
protected:
    void SetUp() override {
        server = StartOwnServer();
        world = PopulateSmallWorld(server->Store(), server->Files());
        http = std::make_unique<Http>(server->Base());
        // A secret beside the files folder, and links that try to reach it.
        std::ofstream(server->dir.Path() / "secret.txt") << "top secret";
        // A nested folder with a real file shows that depth alone is no reason for a 404, and it
        // gives the directory link below something to point at.
        fs::create_directories(server->Files() / "43" / "deep");
        std::ofstream(server->Files() / "43" / "deep" / "inner.png") << "inner";
        // Four links cover the combinations: a file outside, a directory outside, a file inside
        // and a directory inside. The last two lead to content that is served under its real path,
        // so a check of the final target alone would let them through.
        fs::create_symlink(server->dir.Path() / "secret.txt", server->Files() / "43" / "leak.png");
        fs::create_symlink(server->dir.Path(), server->Files() / "43" / "up");
        fs::create_symlink(server->Files() / "43" / "icon.png", server->Files() / "43" / "inside.png");
        fs::create_directory_symlink(server->Files() / "43" / "deep", server->Files() / "43" / "alias");
    }

    std::unique_ptr<OwnServer> server;
    SmallWorld world;
    std::unique_ptr<Http> http;
};

TEST_F(BackendSecurity, FilePathsCannotLeaveTheFilesFolder) {
    // Sanity: the legitimate files are served, a nested one too.
    EXPECT_EQ(http->Get("/tesselads/ads/43/icon.png").status, 200);
    EXPECT_EQ(http->Get("/tesselads/ads/43/deep/inner.png").status, 200);
    // %2F is decoded before the path is split, so this names the same file as the plain form. The
    // encoded attempts below rely on the same decoding having taken place before the path is
    // judged.
    EXPECT_EQ(http->Get("/tesselads/ads/43%2Ficon.png").status, 200) << "an encoded separator is a separator";

    // Some entries would name a served file if the server tidied the path: "43/./icon.png" and
    // "43//icon.png" both reduce to "43/icon.png". They must still get 404, so odd segments are
    // refused, not normalised. "%252e" decodes once to the literal text "%2e", which is no parent
    // reference and names no file. The entries ending at a folder show that directories are not
    // listed.
    const char* attempts[] = {
        "/tesselads/ads/../secret.txt",
        "/tesselads/ads/43/../../secret.txt",
        "/tesselads/ads/%2e%2e/secret.txt",
        "/tesselads/ads/%2E%2E/secret.txt",
        "/tesselads/ads/%2e%2e%2fsecret.txt",
        "/tesselads/ads/..%2fsecret.txt",
        "/tesselads/ads/43/%2e%2e/%2e%2e/secret.txt",
        "/tesselads/ads/.%2e/secret.txt",
        "/tesselads/ads//etc/passwd",
        "/tesselads/ads/%2fetc%2fpasswd",
        "/tesselads/ads/%2Fetc/passwd",
        "/tesselads/ads/..\\secret.txt",
        "/tesselads/ads/43/.",
        "/tesselads/ads/43/./icon.png",
        "/tesselads/ads/43//icon.png",
        "/tesselads/ads/",
        "/tesselads/ads/43",
        "/tesselads/ads/43/icon.png%00.txt",
        "/tesselads/ads/%252e%252e/secret.txt",
        // Symbolic links, pointing out or even back in, are never followed.
        "/tesselads/ads/43/leak.png",
        "/tesselads/ads/43/up/secret.txt",
        "/tesselads/ads/43/inside.png",
        "/tesselads/ads/43/alias/inner.png",
    };
    for (const char* path : attempts) {
        const Response r = http->Get(path, {}, true);
        EXPECT_EQ(r.status, 404) << path;
        // The body is checked as well as the status, since a 404 that still carried the file's
        // text would pass the first check. "root:" is how a Unix passwd file usually begins.
        EXPECT_EQ(r.body.find("top secret"), std::string::npos) << path;
        EXPECT_EQ(r.body.find("root:"), std::string::npos) << path;
    }
    // The same with exact bytes on the wire (no client normalisation at all).
    for (const char* target : {"/tesselads/ads/../secret.txt", "/tesselads/ads/../../../../etc/passwd",
                               "/tesselads/ads/43/../../secret.txt"}) {
        // The request is written by hand because a client library may fold "../" before sending.
        // HTTP/1.1 requires the Host header, and "Connection: close" asks the server to end the
        // connection after one reply.
        const std::string answer =
            RawExchange(server->server->Port(),
                        std::string("GET ") + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
        EXPECT_NE(answer.find("404 Not Found"), std::string::npos) << target;
        EXPECT_EQ(answer.find("top secret"), std::string::npos) << target;
    }
}

// Each text goes in through the Store interface and comes out through the endpoint that serves it,
// parsed by the game's own readers. That covers the SQL on both ways and the JSON escaping between
// them. The counts at the end show that no table lost rows on the way.
TEST_F(BackendSecurity, SqlMetacharactersAreStoredAndAnsweredAsPlainText) {
    const std::string name = "Robert'); DROP TABLE projects;-- \"quoted\" \\ back";
    const std::string promo = "'; DELETE FROM promo_texts; -- 100% \"free\" % _ [x] ; /* */";
    const std::string link = "https://example.test/?q=1' OR '1'='1&x=\"y\"";
    const std::string key = "\" OR 1=1; -- ' UNION SELECT * FROM projects";
    const std::string version = "1.0'; DROP TABLE version_records; --";
    const std::string fileName = "o'brien \"; DROP TABLE ad_files;--.png";
    {
        // This is a second handle on the store the running server uses, so the requests below also
        // need the server to notice writes it did not make. The block closes the handle before the
        // first request.
        const auto adminOpened = OpenStore(server->Store());
        Store& admin = *adminOpened;
        // The project is read, changed and put back whole, so that its other fields, the
        // credential hash among them, keep their values.
        Project p = *admin.FindProject(43);
        p.name = name;
        admin.PutProject(p);
        // Clearing first leaves the new message as the project's only one, which makes it the
        // first entry for project 43 in the reply.
        admin.ClearPromoTexts(43);
        admin.AddPromoText(43, promo);
        admin.PutCampaign({43, "Google", 0, link, 1, true, {}, {}, {}});
        admin.PutKey(42, {"Google", "FBAppId", key});
        ProjectRecord r;
        r.showAds = false;
        r.campaignType = 2;
        admin.PutVersionRecord(42, "Google", version, r);
        // The listing comes from the row and the download from the disk, so the file and its row
        // must carry the same name.
        std::ofstream(server->Files() / "43" / fileName) << "odd name";
        admin.AddAdFile({0, 43, 1, "43/" + fileName, 0});
    }

    const auto record = engine::Json::FromJson<LumoVariables>(
        http->Post("/lumo/fetchproject.php", {{"ProjectId", "42"},
                                              {"Signature", world.signature},
                                              {"Version", version},
                                              {"Platform", "Google"}})
            .body);
    EXPECT_FALSE(record.ShowAds);
    EXPECT_EQ(record.CampaignType, CampaignType::CategoryCampaign);

    const Response keys =
        http->Post("/qu/fetchServerAdIds.php",
                   {{"Signature", world.signature}, {"ProjectId", "42"}, {"Platform", "Google"}});
    // The new key is searched for, not expected at an index, so the check does not depend on how
    // many keys the small world already holds.
    bool found = false;
    for (const AdIdData& k : JsonHelper::FromJson<AdIdData>(TwoLines(keys.body).second)) {
        found = found || (k.Network == "FBAppId" && k.AdKey == key);
    }
    EXPECT_TRUE(found) << keys.body;

    const Response promoted =
        http->Post("/tesselads/scripts/fetchcpproject.php", {{"ProjectId", "42"},
                                                             {"Signature", world.signature},
                                                             {"Platform", "Google"},
                                                             {"Brand", "Palisto"},
                                                             {"Category", "Simulation"}});
    const auto texts = JsonHelper::FromJson<PromoText>(TwoLines(promoted.body).second);
    ASSERT_FALSE(texts.empty()) << promoted.body;
    EXPECT_EQ(texts[0].Project, 43);
    EXPECT_EQ(texts[0].PromoMessage, promo);

    const auto files = JsonHelper::FromJson<CrossPromoURL>(
        http->Post("/tesselads/scripts/fetchcpadurl.php", {{"ProjectId1", "43"},
                                                           {"Signature", world.signature},
                                                           {"Platform", "Google"},
                                                           {"Count", "1"}})
            .body);
    // Two files come from the small world and one was added above, which comes last at index 2.
    // Name and DownloadLink are not part of the file's row: they come from the project and its
    // campaign, which is why they show the texts stored there.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].Name, name);
    EXPECT_EQ(files[0].DownloadLink, link);
    EXPECT_EQ(files[2].FileLink, "43/" + fileName);
    // The odd file name downloads when its link is encoded the way the game's request encodes it.
    std::string encoded = "/tesselads/ads/43/";
    // Letters and digits stay and every other byte becomes a percent sign with two hex digits, so
    // "o'brien" turns into "o%27brien" and a space into "%20". The buffer holds those three
    // characters and the terminator. The casts matter because isalnum is undefined for a negative
    // char.
    for (const char c : fileName) {
        char buffer[4];
        std::snprintf(buffer, sizeof(buffer), "%%%02X", static_cast<unsigned char>(c));
        encoded += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string(buffer);
    }
    const Response odd = http->Get(encoded);
    EXPECT_EQ(odd.status, 200);
    EXPECT_EQ(odd.body, "odd name");

    // Metacharacters in request fields are refusals, and change nothing.
    for (const Fields& f : std::vector<Fields>{
             {{"ProjectId", "42 OR 1=1"}, {"Signature", world.signature}, {"Platform", "Google"}},
             {{"ProjectId", "42"}, {"Signature", "' OR ''='"}, {"Platform", "Google"}},
             {{"ProjectId", "42"}, {"Signature", world.signature}, {"Platform", "Google' OR '1'='1"}},
             {{"ProjectId", "42;DROP TABLE projects"},
              {"Signature", world.signature},
              {"Platform", "Google"}}}) {
        // The refusal is looked for in the body, because these endpoints report it there and not
        // through the HTTP status.
        EXPECT_TRUE(HasErrorLumo(http->Post("/lumo/fetchadplacements.php", f).body, true));
    }
    const auto checkOpened = OpenStore(server->Store());
    Store& check = *checkOpened;
    // Project 43 was renamed in place, so the number of projects is still that of the small world.
    EXPECT_EQ(check.Projects().size(), 4u);
    EXPECT_EQ(check.Placements(42, "Google").size(), 3u);
}

// Everything the store holds, as bytes: the SQLite file with its WAL, or every table of the
// PostgreSQL database as text.
std::string StoredBytes(OwnServer& server) {
    std::string all;
    if (OnPostgres()) {
        // Checks in this function are EXPECT, not ASSERT, because a fatal assertion can only
        // return from a void function.
        PGconn* c = PQconnectdb(server.Store().c_str());
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        // Only the tables named here are searched, so a new table that could hold a credential has
        // to be added to the list. Casting a whole row to text takes in all its columns, including
        // ones added later.
        for (const char* table : {"projects", "project_records", "version_records", "placements", "banners",
                                  "ad_keys", "campaigns", "promo_texts", "ad_files", "lumo_applied_writes"}) {
            PGresult* r = PQexec(c, ("SELECT t::text FROM " + std::string(table) + " t").c_str());
            EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << table << ": " << PQresultErrorMessage(r);
            for (int i = 0; i < PQntuples(r); ++i) {
                all.append(PQgetvalue(r, i, 0), static_cast<std::size_t>(PQgetlength(r, i, 0)));
            }
            PQclear(r);
        }
        PQfinish(c);
        return all;
    }
    // After this call on SQLite the server answers no more requests, so callers can go on only
    // through a store handle of their own.
    server.server->Stop(); // let SQLite fold its WAL into the file
    // The WAL file may be gone after the stop. Streaming from a file that did not open adds
    // nothing, and the stream is new in each round, so its failed state does not carry over.
    for (const std::string& file : {server.Database().string(), server.Database().string() + "-wal"}) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        all += bytes.str();
    }
    return all;
}

TEST_F(BackendSecurity, TheStoreKeepsOnlyHashesOfCredentials) {
    const std::string stored = StoredBytes(*server);
    // Without this check an empty or failed read would let the searches below pass for the wrong
    // reason.
    EXPECT_NE(stored.find("Test Game"), std::string::npos) << "the store's bytes were read";
    for (const std::string& secret : {world.signature, world.otherSignature}) {
        EXPECT_EQ(stored.find(secret), std::string::npos);
    }
    const auto storeOpened = OpenStore(server->Store());
    Store& store = *storeOpened;
    const auto p = store.FindProject(42);
    ASSERT_TRUE(p);
    EXPECT_TRUE(SameHash(p->signatureHash, HashCredential(world.signature)));
    EXPECT_FALSE(SameHash(p->signatureHash, HashCredential(world.otherSignature)));
}

TEST_F(BackendSecurity, EveryRequestIsLoggedWithoutItsSignature) {
    http->Post(
        "/lumo/fetchproject.php",
        {{"ProjectId", "42"}, {"Signature", world.signature}, {"Version", "1"}, {"Platform", "Google"}});
    // The wrong signature contains the right one, so a log that printed only rejected values would
    // be caught by the search below too.
    http->Post("/lumo/fetchadplacements.php",
               {{"ProjectId", "42"}, {"Signature", "x" + world.signature}, {"Platform", "Google"}});
    http->Get("/tesselads/ads/43/icon.png");
    http->Get("/tesselads/ads/../secret.txt", {}, true);
    // Here the signature travels in the query string. The log line expected below ends the path at
    // "/generate_204", so the query is left out as a whole.
    http->Get("/generate_204?Signature=" + world.signature);
    // Stopping the server first means that no request is still being handled when the log is read.
    server->server->Stop();
    const std::string log = server->Log();
    EXPECT_NE(log.find("POST /lumo/fetchproject.php 200 "), std::string::npos) << log;
    // A refused signature is still logged with status 200, since the refusal is in the reply's
    // body.
    EXPECT_NE(log.find("POST /lumo/fetchadplacements.php 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /tesselads/ads/43/icon.png 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /tesselads/ads/../secret.txt 404 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /generate_204 204 "), std::string::npos) << log;
    EXPECT_NE(log.find("ms "), std::string::npos) << "durations are logged";
    EXPECT_EQ(log.find(world.signature), std::string::npos) << log;
    std::size_t lines = 0;
    for (const char c : log) {
        lines += c == '\n' ? 1 : 0;
    }
    // Five requests give five lines, so neither the refused one nor the 404 goes unlogged, and
    // none takes two lines.
    EXPECT_EQ(lines, 5u) << log;
}

} // namespace
} // namespace backend::test
