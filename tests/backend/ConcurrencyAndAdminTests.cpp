// 64 clients at once with mixed operations; admin changes (in this process and from the admin
// command in another) reach the next answer; the program's seed and admin commands end to end.
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "backend/Credentials.h"
#include "backend/OpenStore.h"
#include "backend/SqliteStore.h"
#include "engine/data/Json.h"
#include "game/crosspromo/TesselWireRecords.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoWireRecords.h"
#include "tests/backend/BackendTestSupport.h"

namespace backend::test {
namespace {

namespace fs = std::filesystem;

struct Call {
    bool post;
    std::string path;
    Fields fields;
};

// The list mixes normal answers, static files, two refusals and an empty-form GET. Its order
// carries no meaning, but its length of ten matters to how the clients are spread over it.
std::vector<Call> MixedCalls(const SmallWorld& w) {
    return {
        {true,
         "/lumo/fetchproject.php",
         {{"ProjectId", "42"}, {"Signature", w.signature}, {"Version", "1"}, {"Platform", "Google"}}},
        {true,
         "/lumo/fetchadplacements.php",
         {{"ProjectId", "42"}, {"Signature", w.signature}, {"Platform", "Google"}}},
        {true,
         "/qu/fetchServerAdIds.php",
         {{"Signature", w.signature}, {"ProjectId", "42"}, {"Platform", "Google"}}},
        {true,
         "/tesselads/scripts/fetchcpproject.php",
         {{"ProjectId", "42"},
          {"Signature", w.signature},
          {"Platform", "Google"},
          {"Brand", "Palisto"},
          {"Category", "Simulation"}}},
        {true,
         "/tesselads/scripts/fetchcpadurl.php",
         {{"ProjectId1", "43"},
          {"ProjectId2", "44"},
          {"Signature", w.signature},
          {"Platform", "Google"},
          {"Count", "2"}}},
        {false, "/tesselads/ads/43/icon.png", {}},
        {false, "/tesselads/ads/44/poster.jpg", {}},
        // Refusals are answers too.
        {true,
         "/lumo/fetchproject.php",
         {{"ProjectId", "42"}, {"Signature", "x"}, {"Version", "1"}, {"Platform", "Google"}}},
        {true,
         "/lumo/fetchproject.php",
         {{"ProjectId", "43"}, {"Signature", w.otherSignature}, {"Version", "1"}, {"Platform", "Google"}}},
        {false, "/generate_204", {}},
    };
}

// Records the answer to each call with a single client first, then holds the answers under load
// against that record. The data must not change in between, so nothing here writes to the store
// once it is populated.
TEST(BackendConcurrency, SixtyFourClientsWithMixedOperationsAllCorrect) {
    auto server = StartOwnServer(4);
    const SmallWorld world = PopulateSmallWorld(server->Store(), server->Files());
    const std::vector<Call> calls = MixedCalls(world);
    std::vector<Response> expected;
    {
        Http http(server->Base());
        for (const Call& c : calls) {
            expected.push_back(c.post ? http.Post(c.path, c.fields) : http.Get(c.path));
            // Checks just that the exchange itself worked. The status is not required to be 200,
            // because it is recorded and compared like the body.
            ASSERT_TRUE(expected.back().error.empty()) << expected.back().error;
        }
    }
    constexpr int kClients = 64;
    constexpr int kRequestsEach = 60;
    std::atomic<int> correct{0};
    std::atomic<int> wrong{0};
    // One slot per client, written by that client alone and read after the joins, so no lock is
    // needed. A later failure of the same client replaces the earlier one.
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t) {
        clients.emplace_back([&, t] {
            Http http(server->Base());
            // A quarter of the clients open a new connection per request, like game launches.
            http.FreshConnections(t % 4 == 0);
            for (int i = 0; i < kRequestsEach; ++i) {
                // Spreads the clients over the list: client 1 starts at call 7, client 2 at 14 %
                // 10 = 4. As 7 and 10 share no factor, ten consecutive clients start at ten
                // different calls, and 60 requests take each client through the list six times.
                const std::size_t k = static_cast<std::size_t>(t * 7 + i) % calls.size();
                const Call& c = calls[k];
                const Response r = c.post ? http.Post(c.path, c.fields) : http.Get(c.path);
                if (r.error.empty() && r.status == expected[k].status && r.body == expected[k].body) {
                    ++correct;
                } else {
                    ++wrong;
                    failures[static_cast<std::size_t>(t)] =
                        c.path + ": " + r.error + " " + std::to_string(r.status);
                }
            }
        });
    }
    for (auto& c : clients) {
        c.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // 64 clients with 60 requests make 3840. Together with the zero above, this also catches a
    // client that ended early without recording a failure.
    EXPECT_EQ(correct.load(), kClients * kRequestsEach);
    for (const std::string& f : failures) {
        EXPECT_TRUE(f.empty()) << f;
    }
    // The server is stopped before its log is read, so the count is taken when no request is in
    // progress any more.
    server->server->Stop();
    std::size_t lines = 0;
    for (const char ch : server->Log()) {
        lines += ch == '\n' ? 1 : 0;
    }
    // The ten recording requests count too: 10 + 3840 = 3850 lines. Refusals and static files are
    // among them.
    EXPECT_EQ(lines, calls.size() + kClients * kRequestsEach) << "one log line per request";
}

TEST(BackendAdminChanges, ReachTheNextAnswerThroughTheCache) {
    auto server = StartOwnServer(4);
    const SmallWorld world = PopulateSmallWorld(server->Store(), server->Files());
    Http http(server->Base());
    const Fields form = {
        {"ProjectId", "42"}, {"Signature", world.signature}, {"Version", "1"}, {"Platform", "Google"}};
    // Warm every worker's cache.
    for (int i = 0; i < 16; ++i) {
        // A new client object per round makes a new connection, so that the sixteen requests are
        // not tied to the worker that took the first one.
        Http fresh(server->Base());
        EXPECT_TRUE(
            engine::Json::FromJson<LumoVariables>(fresh.Post("/lumo/fetchproject.php", form).body).ShowAds);
    }
    {
        // A second store object on the same database plays the admin. It is closed at the end of
        // this block, before the server is asked again.
        const auto adminOpened = OpenStore(server->Store());
        Store& admin = *adminOpened;
        // Reads the whole record, changes one field and writes the record back, so the other
        // fields keep their values.
        ProjectRecord r = *admin.FindRecord(42, "Google", {});
        r.showAds = false;
        admin.PutRecord(42, "Google", r);
    }
    for (int i = 0; i < 16; ++i) {
        // No wait and no retry here: the first answer after the write already has to show it, on
        // whichever connection it is asked. The tests where another process or a raw SQL statement
        // writes do poll.
        Http fresh(server->Base());
        EXPECT_FALSE(
            engine::Json::FromJson<LumoVariables>(fresh.Post("/lumo/fetchproject.php", form).body).ShowAds);
    }
    // A new credential takes effect at once: the old one is refused.
    const std::string next = NewCredential(40);
    {
        const auto adminOpened = OpenStore(server->Store());
        Store& admin = *adminOpened;
        Project p = *admin.FindProject(42);
        // The store keeps the hash, while the test keeps the plain value because that is what a
        // client sends.
        p.signatureHash = HashCredential(next);
        admin.PutProject(p);
    }
    // This very form was answered many times above, so a reply cached for the old credential would
    // show up here as a success.
    EXPECT_TRUE(HasErrorLumo(http.Post("/lumo/fetchproject.php", form).body, false));
    Fields renewed = form;
    // Index 1 is the Signature pair of `form`; the fields are addressed by position, so reordering
    // that list would put the credential into another field.
    renewed[1].second = next;
    EXPECT_FALSE(HasErrorLumo(http.Post("/lumo/fetchproject.php", renewed).body, false));
}

TEST(BackendAdminChanges, AWriteThatBypassesTheStoreIsSeenByTheServer) {
    auto server = StartOwnServer(2);
    const SmallWorld world = PopulateSmallWorld(server->Store(), server->Files());
    Http http(server->Base());
    const Fields form = {
        {"ProjectId", "42"}, {"Signature", world.signature}, {"Version", "1"}, {"Platform", "Google"}};
    // Without this check, a record that was false from the start would pass the test. The request
    // also gives the server a chance to cache the old answer before the table changes underneath
    // it.
    ASSERT_TRUE(
        engine::Json::FromJson<LumoVariables>(http.Post("/lumo/fetchproject.php", form).body).ShowAds);
    // As the database's own shell would: straight into the tables, without going through a Store.
    if (OnPostgres()) {
        PGconn* c = PQconnectdb(server->Store().c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        PGresult* r = PQexec(c, "UPDATE project_records SET show_ads = false WHERE project_id = 42");
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(server->Database().c_str(), &db), SQLITE_OK);
        // The server has the same database file open. With the timeout, the statement waits up to
        // five seconds for a lock instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 5000);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE project_records SET show_ads = 0 WHERE project_id = 42", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The change did not come through a Store, so the next answer is not required to show it. The
    // loop asks every 50 ms and gives up after ten seconds; a steady clock keeps that limit
    // independent of changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        seen = !engine::Json::FromJson<LumoVariables>(http.Post("/lumo/fetchproject.php", form).body).ShowAds;
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(seen);
}

struct ProgramRun {
    int exit = -1;
    std::string out;
    std::string err;
};

// Runs the program through the shell with its three streams tied to files in `scratch`, waits for
// it and reads the output back. The file names are fixed, so a run overwrites the files of the one
// before, and two runs at the same time need different folders. `args` is not quoted here; callers
// quote what may contain spaces.
ProgramRun RunProgram(const std::string& args, const fs::path& scratch, const std::string& input = {}) {
    const fs::path out = scratch / "stdout.txt";
    const fs::path err = scratch / "stderr.txt";
    const fs::path in = scratch / "stdin.txt";
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // command starts. With no input the file is empty, and a command that reads it meets the end
    // of file instead of waiting on the terminal.
    std::ofstream(in) << input;
    const std::string command = std::string("'") + LUMO_BACKEND_EXE + "' " + args + " <'" + in.string() +
                                "' >'" + out.string() + "' 2>'" + err.string() + "'";
    ProgramRun r;
    const int status = std::system(command.c_str());
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream o, e;
    // Inserting an empty file sets the fail bit of the string stream, but str() still gives the
    // empty text, so a silent command needs no special case.
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    r.out = o.str();
    r.err = e.str();
    return r;
}

// Another process's admin write reaches a running server through the store's change notice, which
// may arrive a moment after the command returns (at once on SQLite, through NOTIFY on PostgreSQL):
// read again until the answer shows it, for at most ten seconds (a loaded machine may delay it).
template <class Fetch, class Shows> auto Eventually(Fetch fetch, Shows shows) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Fetches once before looking at the clock, so there is a value to return in any case. On a
    // timeout the last value comes back without an error, which is why callers check the result
    // again.
    auto value = fetch();
    while (!shows(value) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        value = fetch();
    }
    return value;
}

// One long story in which later steps need earlier ones: the generated credential of project 77 is
// used for its record and its links, and the file needs the campaign to be offered.
TEST(BackendProgram, AdminCommandsOfAnotherProcessReachTheRunningServer) {
    auto server = StartOwnServer(2);
    const SmallWorld world = PopulateSmallWorld(server->Store(), server->Files());
    const std::string db = StoreArgument(server->Store());
    Http http(server->Base());
    const Fields form = {{"ProjectId", "42"}, {"Signature", world.signature}, {"Platform", "Google"}};
    // The starting count is fixed at three so that the fourth row below can only be the one the
    // command adds.
    ASSERT_EQ(
        JsonHelper::FromJson<AdPlacementsServer>(http.Post("/lumo/fetchadplacements.php", form).body).size(),
        3u);

    ProgramRun r =
        RunProgram("admin " + db +
                       " placement set --project 42 --platform Google --name PauseScreen --type Both --use 1",
                   server->dir.Path());
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto rows = Eventually(
        [&] {
            return JsonHelper::FromJson<AdPlacementsServer>(
                http.Post("/lumo/fetchadplacements.php", form).body);
        },
        [](const auto& v) { return v.size() == 4u; });
    // Stops the test if the wait timed out, before the last row is taken for the new one.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.back().Placement, "PauseScreen");
    EXPECT_EQ(rows.back().PlacementType, "Both");

    // Bad words are refused with a usage error, and nothing changes.
    r = RunProgram("admin " + db + " placement set --project 42 --platform Google --name Pause --type Both",
                   server->dir.Path());
    // Exit code 2 marks a refused command line; the seed test further down expects 1 for a run
    // that failed.
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("unknown placement"), std::string::npos) << r.err;

    // A new project with a generated credential, its record, a campaign, a promo text and a file.
    r = RunProgram(
        "admin " + db +
            " project set --id 77 --name 'Cli Game' --brand Quillane --category Puzzle --new-signature",
        server->dir.Path());
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::size_t at = r.out.find("credential");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The credential is the last word of the output: take what follows the last space, then drop
    // the line end, so "... abc\n" becomes "abc". Without a space, npos + 1 wraps to 0 and the
    // whole output is taken, which the length check below would normally catch.
    std::string credential = r.out.substr(r.out.rfind(' ') + 1);
    while (!credential.empty() && credential.back() == '\n') {
        credential.pop_back();
    }
    ASSERT_EQ(credential.size(), 40u) << r.out;
    ASSERT_EQ(
        RunProgram(
            "admin " + db +
                " record set --project 77 --platform Apple --show-ads false --campaign-type BrandCampaign",
            server->dir.Path())
            .exit,
        0);
    // Waits on ShowAds alone. The campaign type was set by the same command, so once the one value
    // shows, the other can be checked without a further wait.
    const auto record = Eventually(
        [&] {
            return engine::Json::FromJson<LumoVariables>(
                http.Post("/lumo/fetchproject.php", {{"ProjectId", "77"},
                                                     {"Signature", credential},
                                                     {"Version", "2"},
                                                     {"Platform", "Apple"}})
                    .body);
        },
        [](const LumoVariables& v) { return !v.ShowAds; });
    EXPECT_FALSE(record.ShowAds);
    EXPECT_EQ(record.CampaignType, CampaignType::BrandCampaign);

    const fs::path source = server->dir.Path() / "banner.png";
    // The bytes need not form a real picture; they are compared as they stand at the end. The hex
    // escape stops after 89 because P is not a hex digit.
    std::ofstream(source) << "\x89PNG-cli";
    const std::string files = " --files '" + server->Files().string() + "'";
    ASSERT_EQ(RunProgram("admin " + db +
                             " campaign set --project 77 --platform Google --scope universal "
                             "--download-link https://example.test/cli",
                         server->dir.Path())
                  .exit,
              0);
    ASSERT_EQ(
        RunProgram("admin " + db + " promo add --project 77 --text 'Solve it!'", server->dir.Path()).exit, 0);
    r = RunProgram("admin " + db + files + " file add --project 77 --type ICON --source '" + source.string() +
                       "'",
                   server->dir.Path());
    ASSERT_EQ(r.exit, 0) << r.err;
    // Used twice below, as the condition to wait for and as the check of the final value, so that
    // a timeout fails the test instead of passing unnoticed.
    const auto hasCliPromo = [](const std::vector<PromoText>& promoted) {
        bool cli = false;
        for (const PromoText& p : promoted) {
            cli = cli || (p.Project == 77 && p.PromoMessage == "Solve it!");
        }
        return cli;
    };
    // Project 42 asks, not 77: a promo text is shown in the replies to other projects. The texts
    // are in the second line of this two-part reply.
    EXPECT_TRUE(hasCliPromo(Eventually(
        [&] {
            return JsonHelper::FromJson<PromoText>(
                TwoLines(http.Post("/tesselads/scripts/fetchcpproject.php", {{"ProjectId", "42"},
                                                                             {"Signature", world.signature},
                                                                             {"Platform", "Google"},
                                                                             {"Brand", "Palisto"},
                                                                             {"Category", "Simulation"}})
                             .body)
                    .second);
        },
        hasCliPromo)));
    // Here 77 asks for its own entry with the credential printed earlier. The list has one entry
    // once both the campaign and the file are visible to the server.
    const auto entries = Eventually(
        [&] {
            return JsonHelper::FromJson<CrossPromoURL>(
                http.Post("/tesselads/scripts/fetchcpadurl.php", {{"ProjectId1", "77"},
                                                                  {"Signature", credential},
                                                                  {"Platform", "Google"},
                                                                  {"Count", "1"}})
                    .body);
        },
        [](const auto& v) { return v.size() == 1u; });
    ASSERT_EQ(entries.size(), 1u);
    // The link is the project id as folder plus the source's file name. The same link below
    // /tesselads/ads/ serves the copied bytes, as the request after next shows.
    EXPECT_EQ(entries[0].FileLink, "77/banner.png");
    EXPECT_EQ(entries[0].Name, "Cli Game");
    EXPECT_EQ(http.Get("/tesselads/ads/77/banner.png").body, "\x89PNG-cli");

    r = RunProgram("admin " + db + " project show --id 77", server->dir.Path());
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("Cli Game"), std::string::npos);
    EXPECT_EQ(r.out.find(credential), std::string::npos) << "the credential is shown once only";
}

// Every number of the admin command is checked at the command: finite and within what it means,
// with a message naming the option; the stored record stays as it was.
TEST(BackendProgram, AdminNumbersOutsideTheirMeaningAreRefusedByName) {
    auto server = StartOwnServer(1);
    PopulateSmallWorld(server->Store(), server->Files());
    const std::string db = StoreArgument(server->Store());
    // The common part of each command leaves out the option under test, so that the value appended
    // in the table is what gets it refused.
    const std::string banner = " banner set --project 42 --platform Google";
    const std::string placement = " placement set --project 42 --platform Google --name MainMenu --type Both";
    const std::string campaign = " campaign set --project 43 --platform Google --scope universal "
                                 "--download-link https://example.test/x";
    struct Case {
        std::string args;
        std::string option; // named in the message
    };
    // The values lie at or just past the limits: sizes 0 and 5 are refused while 1 and 4 are in
    // use in this test. 1e400 is beyond the range of a double, whose largest value is about
    // 1.8e308. Negative values are joined with '=', so that -1 cannot be taken for an option of
    // its own.
    const std::vector<Case> refused = {
        {banner + " --timer inf", "--timer"},
        {banner + " --timer 1e400", "--timer"},
        {banner + " --timer nan", "--timer"},
        {banner + " --timer=-1", "--timer"},
        {banner + " --timer 3601", "--timer"},
        {banner + " --size 0", "--size"},
        {banner + " --size 5", "--size"},
        {banner + " --position 3", "--position"},
        {placement + " --use 2", "--use"},
        {placement + " --use=-1", "--use"},
        {campaign + " --position=-1", "--position"},
        {" project set --id 0 --name N --brand Vornic "
         "--category Puzzle --new-signature",
         "--id"},
    };
    for (const Case& c : refused) {
        const ProgramRun r = RunProgram("admin " + db + c.args, server->dir.Path());
        EXPECT_EQ(r.exit, 2) << c.args << "\n" << r.err;
        // The message has to name the option, which also shows that the command was refused for
        // the value under test and not for some other part of the line.
        EXPECT_NE(r.err.find(c.option), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.find("constraint"), std::string::npos) << "the store's own text: " << r.err;
    }
    {
        // A newly opened store reads what is in the database now. The timer of 20 and the size of
        // 4 are the values from before the refused commands.
        const auto store = OpenStore(server->Store());
        const auto banners = store->Mediation(42).banners;
        ASSERT_EQ(banners.size(), 1u);
        EXPECT_DOUBLE_EQ(banners[0].adTimer, 20.0) << "a refused command changes nothing";
        EXPECT_EQ(banners[0].bannerSize, 4);
    }
    // The counterpart to the refusals: the same banner command with values in range goes through,
    // so the list above cannot pass merely because the command refuses everything.
    const ProgramRun ok =
        RunProgram("admin " + db + banner + " --timer 0.5 --size 1 --position 1", server->dir.Path());
    ASSERT_EQ(ok.exit, 0) << ok.err;
    EXPECT_DOUBLE_EQ(OpenStore(server->Store())->Mediation(42).banners.at(0).adTimer, 0.5);
}

TEST(BackendProgram, SeedFailsClearlyWithoutFfmpeg) {
    TempDir dir;
    const std::string location = FreshStore(dir.Path(), "db.sqlite");
    // The settings assets are the real demo ones, which leaves the unusable ffmpeg path as the
    // reason to fail.
    const ProgramRun r = RunProgram(
        "seed --demo " + StoreArgument(location) + " --files '" + (dir.Path() / "files").string() +
            "' --ffmpeg /nonexistent/ffmpeg --lumo-settings '" + DemoSeedOptions({}).lumoSettings.string() +
            "' --qu-settings '" + DemoSeedOptions({}).quSettings.string() + "'",
        dir.Path());
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("apt-get install ffmpeg"), std::string::npos) << r.err;
    // On PostgreSQL the database outlives the failed command, so the test looks for projects in
    // it. On SQLite the database is a file, and the stricter check is possible: it must not have
    // been created.
    if (OnPostgres()) {
        EXPECT_TRUE(OpenStore(location)->Projects().empty()) << "nothing half-seeded";
    } else {
        EXPECT_FALSE(fs::exists(dir.Path() / "db.sqlite")) << "nothing half-seeded";
    }
}

TEST(BackendProgram, SeedReadsTheCredentialFromTheSettingsAssetsOnly) {
    // A settings asset with another credential: the seeded project answers to that one.
    TempDir dir;
    // Starts from the real asset and replaces two fields, so the copy keeps the structure and the
    // other values that the seed command reads.
    std::ifstream in(DemoSeedOptions({}).lumoSettings);
    std::stringstream text;
    text << in.rdbuf();
    auto asset = engine::ParseJson(text.str());
    const std::string credential = NewCredential(44);
    asset["fields"]["UserSignature"] = credential;
    // The new id shows that the number comes from the asset too: the output has to mention 5000,
    // and the promoted files are looked for under 5001.
    asset["fields"]["ProjectID"] = 5000;
    std::ofstream(dir.Path() / "Lumo.asset.json") << asset.dump();
    const std::string location = FreshStore(dir.Path(), "db.sqlite");
    // No --ffmpeg is given, so the program uses its default and this test needs a working ffmpeg
    // on the machine. The other settings asset is passed unchanged and still holds its earlier
    // credential.
    const ProgramRun r =
        RunProgram("seed --demo " + StoreArgument(location) + " --files '" + (dir.Path() / "files").string() +
                       "' --lumo-settings '" + (dir.Path() / "Lumo.asset.json").string() +
                       "' --qu-settings '" + DemoSeedOptions({}).quSettings.string() + "'",
                   dir.Path());
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("5000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("own SDK-key credential"), std::string::npos)
        << "the QuSettings credential differs now";
    const auto opened = OpenStore(location);
    Store& store = *opened;
    const auto p = store.FindProject(5000);
    ASSERT_TRUE(p);
    // The stored value is a hash, so the credential written into the asset is hashed the same way
    // before the two are compared.
    EXPECT_TRUE(SameHash(p->signatureHash, HashCredential(credential)));
    // Six in all: the project named in the asset and five more that the demo seed adds beside it.
    EXPECT_EQ(store.Projects().size(), 6u);
    EXPECT_TRUE(fs::exists(dir.Path() / "files" / "5001" / "video.mp4"));
}

} // namespace
} // namespace backend::test
