// The store's behaviour, the same on every store: this program runs once on SQLite and once on
// PostgreSQL (the "pg." tests), including a writer killed in the middle of its transaction. Also, on
// PostgreSQL: a lost connection is taken up again without losing or repeating a write, and the demo data
// answers byte for byte as on SQLite.
#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/Credentials.h"
#include "backend/OpenStore.h"
#include "backend/PostgresStore.h"
#include "backend/SqliteStore.h"
#include "tests/backend/BackendTestSupport.h"

namespace backend::test {
namespace {

namespace fs = std::filesystem;

// Texts that would change a query built by splicing, and other awkward bytes.
const std::vector<std::string> kAwkwardTexts = {
    "Robert'); DROP TABLE projects;--",
    "\" OR 1=1; -- ' UNION SELECT * FROM projects",
    "100% \"free\" % _ [x] ; /* */ \\ \\\\ $1 ?1 :name",
    "Ünïcødé – 漢字 – emoji \xF0\x9F\x9A\x9A",
    "line\nbreak\ttab\rreturn",
    "",
};

// Builds a project that differs from others by its id and by a credential made from that id, so
// two projects never share a signature by accident. It sets no SDK credential, which tests add
// themselves where they need one. Nothing is stored until the caller passes the result to
// PutProject.
Project MakeProject(int32_t id, std::string name = "Game") {
    Project p;
    p.id = id;
    p.name = std::move(name);
    p.brand = "Palisto";
    p.category = "Simulation";
    p.signatureHash = HashCredential("credential-of-" + std::to_string(id) + "-0123456789012345678901234");
    return p;
}

// Gives each test an empty store of its own on whichever database this run uses. The members
// depend on their order: the location is made from the folder and the store is opened from the
// location. On destruction the store closes first and the folder goes last. Tests that need a
// second connection open it from the same location.
class BackendStore : public ::testing::Test {
protected:
    TempDir dir;
    std::string location = FreshStore(dir.Path());
    std::unique_ptr<Store> store = OpenStore(location);
};

// Each text is used in every role at once: name, platform, version, network, key, link and
// message. It is then read back through the matching query, so a text that broke out of its place
// in a statement would change a value or a row count.
TEST_F(BackendStore, EveryTextFieldKeepsAwkwardTextVerbatim) {
    int32_t id = 100;
    for (const std::string& text : kAwkwardTexts) {
        SCOPED_TRACE(text);
        // Ids start at 101 and each text has its own project. The text also serves as the
        // platform, which is why queries by platform below find exactly one row although earlier
        // projects are still stored.
        Project p = MakeProject(++id, text);
        p.brand = text;
        p.category = text;
        p.sdkSignatureHash = HashCredential(text + "-sdk-credential-0123456789012345678");
        store->PutProject(p);
        const auto back = store->FindProject(id);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name, text);
        EXPECT_EQ(back->brand, text);
        EXPECT_EQ(back->category, text);
        EXPECT_TRUE(SameHash(back->signatureHash, p.signatureHash));
        ASSERT_TRUE(back->sdkSignatureHash);
        EXPECT_TRUE(SameHash(*back->sdkSignatureHash, *p.sdkSignatureHash));

        ProjectRecord r;
        r.testAds = true;
        r.campaignType = 2;
        store->PutRecord(id, text, r);
        // The suffix keeps the version from being empty when the text is: the last round stores
        // version "v".
        store->PutVersionRecord(id, text, text + "v", r);
        EXPECT_TRUE(store->FindRecord(id, text, text + "v"));
        EXPECT_EQ(store->RecordPlatforms(id), std::vector<std::string>{text});
        store->PutPlacement(id, text, {text, text, 1});
        ASSERT_EQ(store->Placements(id, text).size(), 1u);
        EXPECT_EQ(store->Placements(id, text)[0].placement, text);
        EXPECT_EQ(store->Placements(id, text)[0].placementType, text);
        store->PutBanner(id, {text, 3, 1, 25.0});
        store->PutKey(id, {text, text, text});
        const MediationData m = store->Mediation(id);
        ASSERT_EQ(m.banners.size(), 1u);
        EXPECT_EQ(m.banners[0].platform, text);
        ASSERT_EQ(m.keys.size(), 1u);
        EXPECT_EQ(m.keys[0].network, text);
        EXPECT_EQ(m.keys[0].adKey, text);
        store->PutCampaign({id, text, 3, text, 1, true, {}, {}, {}});
        ASSERT_EQ(store->ActiveCampaigns(text).size(), 1u);
        EXPECT_EQ(store->ActiveCampaigns(text)[0].downloadLink, text);
        // The campaign was stored without a name. The name read here is the project's, joined in
        // by the query.
        EXPECT_EQ(store->ActiveCampaigns(text)[0].name, text);
        const int64_t promo = store->AddPromoText(id, text);
        ASSERT_EQ(store->PromoTexts({id}).size(), 1u);
        EXPECT_EQ(store->PromoTexts({id})[0].id, promo);
        EXPECT_EQ(store->PromoTexts({id})[0].message, text);
        store->AddAdFile({0, id, 1, std::to_string(id) + "/" + text, 0});
        // The platform selects the campaign whose download link is returned with each file, so
        // this reads the file row and the campaign row together.
        const auto files = store->AdFiles({id}, text);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].fileLink, std::to_string(id) + "/" + text);
        EXPECT_EQ(files[0].downloadLink, text);
    }
    // Nothing was dropped or rewritten by any of them.
    EXPECT_EQ(store->Projects().size(), kAwkwardTexts.size());
}

TEST_F(BackendStore, OrdersAreTheSameOnEveryStore) {
    store->PutProject(MakeProject(1));
    store->PutProject(MakeProject(2));
    store->PutProject(MakeProject(3));
    // Platforms sort bytewise: upper case before lower case, whatever the database's locale.
    for (const char* platform : {"apple", "Zed", "Apple", "Google"}) {
        // In bytes "A" is 0x41, "G" is 0x47, "Z" is 0x5A and "a" is 0x61, so "apple" comes last. A
        // collation that ignores case would put it next to "Apple".
        store->PutRecord(1, platform, {});
    }
    EXPECT_EQ(store->RecordPlatforms(1), (std::vector<std::string>{"Apple", "Google", "Zed", "apple"}));
    // Placements keep the order of first insertion; putting an existing one changes it in place.
    store->PutPlacement(1, "Google", {"MainMenu", "Network", 1});
    store->PutPlacement(1, "Google", {"LevelFailed", "Both", 1});
    // This second put for MainMenu must change type and use without moving the row: it stays ahead
    // of LevelFailed, which was inserted after it.
    store->PutPlacement(1, "Google", {"MainMenu", "CrossPromo", 0});
    const auto placements = store->Placements(1, "Google");
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].placement, "MainMenu");
    EXPECT_EQ(placements[0].placementType, "CrossPromo");
    EXPECT_EQ(placements[0].use, 0);
    EXPECT_EQ(placements[1].placement, "LevelFailed");
    // Banners by platform Google, Apple, Amazon; keys by insertion.
    store->PutBanner(1, {"Amazon", 1, 1, 0.1});
    // The timers are compared with exact equality below, so they must come back as the same
    // double. Values such as 1e-7 and 12345.678 would show a column or a text conversion with too
    // few digits.
    store->PutBanner(1, {"Google", 2, 2, 1e-7});
    store->PutBanner(1, {"Apple", 3, 1, 12345.678});
    // Sorting by platform or by network would put the Apple key first. Only insertion order gives
    // ISKey as the first entry.
    store->PutKey(1, {"Google", "ISKey", "b"});
    store->PutKey(1, {"Apple", "AdmobAppId", "a"});
    const MediationData m = store->Mediation(1);
    ASSERT_EQ(m.banners.size(), 3u);
    EXPECT_EQ(m.banners[0].platform, "Google");
    EXPECT_EQ(m.banners[0].adTimer, 1e-7);
    EXPECT_EQ(m.banners[1].platform, "Apple");
    EXPECT_EQ(m.banners[1].adTimer, 12345.678);
    EXPECT_EQ(m.banners[2].adTimer, 0.1);
    ASSERT_EQ(m.keys.size(), 2u);
    EXPECT_EQ(m.keys[0].network, "ISKey");
    // Campaigns by position, ties by project; inactive ones are not offered.
    store->PutCampaign({3, "Google", 3, "c", 1, true, {}, {}, {}});
    // Projects 3 and 2 share position 1, so the lower id comes first although it was stored
    // second. Project 1 would follow at position 5 but is inactive and is left out.
    store->PutCampaign({2, "Google", 3, "b", 1, true, {}, {}, {}});
    store->PutCampaign({1, "Google", 3, "a", 5, false, {}, {}, {}});
    const auto active = store->ActiveCampaigns("Google");
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].project, 2);
    EXPECT_EQ(active[1].project, 3);
    // Promo texts and files by the order of the projects asked for, then stored order.
    store->AddPromoText(3, "three-a");
    store->AddPromoText(2, "two");
    store->AddPromoText(3, "three-b");
    std::vector<std::string> texts;
    // Asking for {3, 2} gives both texts of project 3 before the one of project 2, even though
    // "two" was stored between them. The order of the ids in the call therefore matters to
    // callers.
    for (const PromoMessage& t : store->PromoTexts({3, 2})) {
        texts.push_back(t.message);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"three-a", "three-b", "two"}));
}

TEST_F(BackendStore, RemovingAProjectRemovesEverythingItOwns) {
    // One row of each kind is stored first, so that each lookup after the removal had something to
    // find before it.
    store->PutProject(MakeProject(7));
    store->PutRecord(7, "Google", {});
    store->PutVersionRecord(7, "Google", "2.0", {});
    store->PutPlacement(7, "Google", {"MainMenu", "Network", 1});
    store->PutBanner(7, {"Google", 4, 2, 20.0});
    store->PutKey(7, {"Google", "ISKey", "k"});
    store->PutCampaign({7, "Google", 3, "link", 0, true, {}, {}, {}});
    store->AddPromoText(7, "text");
    store->AddAdFile({0, 7, 1, "7/icon.png", 0});
    EXPECT_TRUE(store->RemoveProject(7));
    EXPECT_FALSE(store->RemoveProject(7)) << "already gone";
    EXPECT_FALSE(store->FindProject(7));
    // Reads for a project that no longer exists return nothing or an empty list. They do not
    // throw, unlike writes for a missing project.
    EXPECT_FALSE(store->FindRecord(7, "Google", "2.0"));
    EXPECT_TRUE(store->Placements(7, "Google").empty());
    EXPECT_TRUE(store->Mediation(7).banners.empty());
    EXPECT_TRUE(store->Mediation(7).keys.empty());
    EXPECT_TRUE(store->ActiveCampaigns("Google").empty());
    EXPECT_TRUE(store->PromoTexts({7}).empty());
    EXPECT_TRUE(store->AdFilesOf(7).empty());
}

// Each removal runs twice through the same callable: the first must report true and the second
// false. The rows are independent enough that removing one kind leaves the next case its own row
// to remove.
TEST_F(BackendStore, RemovalsSayWhetherSomethingWasThere) {
    store->PutProject(MakeProject(8));
    store->PutRecord(8, "Google", {});
    store->PutVersionRecord(8, "Google", "1.0", {});
    store->PutPlacement(8, "Google", {"MainMenu", "Network", 1});
    store->PutBanner(8, {"Google", 4, 2, 20.0});
    store->PutKey(8, {"Google", "ISKey", "k"});
    store->PutCampaign({8, "Google", 3, "link", 0, true, {}, {}, {}});
    // The id is kept so that one text can be removed singly. The second text stays behind for
    // ClearPromoTexts, which returns how many it removed.
    const int64_t promo = store->AddPromoText(8, "one");
    store->AddPromoText(8, "two");
    store->AddAdFile({0, 8, 1, "8/icon.png", 0});
    struct Case {
        const char* what;
        std::function<bool()> remove;
    };
    // The version record is removed before the base record, so its case does not depend on whether
    // removing the base record would take it along. The placement is still there after the base
    // record has gone.
    const std::vector<Case> cases = {
        {"version record", [&] { return store->RemoveVersionRecord(8, "Google", "1.0"); }},
        {"record", [&] { return store->RemoveRecord(8, "Google"); }},
        {"placement", [&] { return store->RemovePlacement(8, "Google", "MainMenu"); }},
        {"banner", [&] { return store->RemoveBanner(8, "Google"); }},
        {"key", [&] { return store->RemoveKey(8, "Google", "ISKey"); }},
        {"campaign", [&] { return store->RemoveCampaign(8, "Google"); }},
        {"promo text", [&] { return store->RemovePromoText(promo); }},
        {"file", [&] { return store->RemoveAdFile(8, "8/icon.png"); }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.remove()) << c.what;
        EXPECT_FALSE(c.remove()) << c.what << " a second time";
    }
    // "one" was removed by its id above, so only "two" is left to count. Clearing an empty list is
    // no error and returns 0.
    EXPECT_EQ(store->ClearPromoTexts(8), 1);
    EXPECT_EQ(store->ClearPromoTexts(8), 0);
}

TEST_F(BackendStore, VersionOverridesFallBackToTheRecordAndOddVersionsAreNoError) {
    store->PutProject(MakeProject(9));
    ProjectRecord base;
    base.showAds = true;
    ProjectRecord beta = base;
    // The override differs from the base in showAds, which is how the loop below tells which of
    // the two records answered.
    beta.showAds = false;
    beta.campaignOverride = 2;
    store->PutRecord(9, "Google", base);
    store->PutVersionRecord(9, "Google", "0.9-beta", beta);
    struct Case {
        std::string version;
        bool showAds;
    };
    // The fourth version has 8 characters, a zero byte and an "x", so its length of 10 is given
    // explicitly. A lookup that stopped at the zero byte would match "0.9-beta" and return false
    // for showAds. The last one is not valid UTF-8, which PostgreSQL does not accept as text, yet
    // it must also end at the base record.
    for (const Case& c : std::vector<Case>{{"0.9-beta", false},
                                           {"1.0", true},
                                           {"", true},
                                           {std::string("0.9-beta\0x", 10), true},
                                           {"\xFF\xFE not UTF-8", true}}) {
        const auto r = store->FindRecord(9, "Google", c.version);
        ASSERT_TRUE(r) << c.version;
        EXPECT_EQ(r->showAds, c.showAds) << c.version;
    }
    EXPECT_EQ(store->FindRecord(9, "Google", "0.9-beta")->campaignOverride, 2);
    // The fallback stays within project and platform: an override stored for Google does not
    // answer for Apple, and an unknown project has no record at all.
    EXPECT_FALSE(store->FindRecord(9, "Apple", "0.9-beta"));
    EXPECT_FALSE(store->FindRecord(10, "Google", {}));
}

TEST_F(BackendStore, UpsertsKeepOneRowAndCredentialsAreFoundByHash) {
    Project p = MakeProject(11);
    store->PutProject(p);
    EXPECT_TRUE(store->AnyProjectWithSignature(p.signatureHash));
    EXPECT_FALSE(store->AnyProjectWithSignature(HashCredential("no-such-credential-0123456789012345")));
    p.sdkSignatureHash = HashCredential("sdk-credential-0123456789012345678901");
    p.name = "Renamed";
    store->PutProject(p);
    // PutProject writes the whole project, so an unset SDK hash clears the stored one. A caller
    // that wants to keep it must read the project first.
    p.sdkSignatureHash.reset();
    store->PutProject(p);
    ASSERT_EQ(store->Projects().size(), 1u);
    EXPECT_EQ(store->Projects()[0].name, "Renamed");
    EXPECT_FALSE(store->Projects()[0].sdkSignatureHash) << "cleared again";

    const int64_t first = store->AddAdFile({0, 11, 1, "11/icon.png", 0});
    // A file is identified by its project and link. Adding it again updates the type from 1 to 5
    // and returns the id it already had, so no duplicate row appears.
    const int64_t again = store->AddAdFile({0, 11, 5, "11/icon.png", 0});
    EXPECT_EQ(first, again);
    ASSERT_EQ(store->AdFilesOf(11).size(), 1u);
    EXPECT_EQ(store->AdFilesOf(11)[0].adType, 5);
    const int64_t a = store->AddPromoText(11, "a");
    const int64_t b = store->AddPromoText(11, "b");
    // Ids grow with each insertion, so a later text has the higher id.
    EXPECT_GT(b, a);
}

TEST_F(BackendStore, AWriteForAMissingProjectIsRefused) {
    // A record or text must belong to a stored project, and the store refuses it otherwise. Code
    // that copies or seeds data has to write projects first.
    EXPECT_THROW(store->PutRecord(404, "Google", {}), StoreError);
    EXPECT_THROW(store->AddPromoText(404, "x"), StoreError);
    EXPECT_TRUE(store->PromoTexts({404}).empty());
}

TEST_F(BackendStore, ATransactionStoresAllOrNothing) {
    store->PutProject(MakeProject(20));
    // The exception leaves Transaction with its own type, so callers can catch what they threw and
    // need not expect a StoreError.
    EXPECT_THROW(store->Transaction([&] {
        store->PutRecord(20, "Google", {});
        store->AddPromoText(20, "half");
        store->PutProject(MakeProject(21));
        throw std::runtime_error("stop half-way");
    }),
                 std::runtime_error);
    EXPECT_FALSE(store->FindRecord(20, "Google", {}));
    EXPECT_TRUE(store->PromoTexts({20}).empty());
    EXPECT_FALSE(store->FindProject(21));
    // A failing statement inside stops it as well, and the store is usable afterwards.
    EXPECT_THROW(store->Transaction([&] {
        store->PutRecord(20, "Google", {});
        // Project 999 does not exist, so this statement fails after the previous one has
        // succeeded. The record for project 20 must go with it.
        store->PutRecord(999, "Google", {});
    }),
                 StoreError);
    EXPECT_FALSE(store->FindRecord(20, "Google", {}));
    // The same store commits normally after two failed transactions, so neither of them was left
    // open on the connection.
    store->Transaction([&] {
        store->PutRecord(20, "Google", {});
        store->AddPromoText(20, "whole");
    });
    EXPECT_TRUE(store->FindRecord(20, "Google", {}));
    EXPECT_EQ(store->PromoTexts({20}).size(), 1u);
}

// An admin process killed in the middle of its transaction: the store keeps the old state, and the
// next writer is not blocked by anything the dead one held.
TEST_F(BackendStore, AWriterKilledMidTransactionLeavesTheOldStateAndNoLock) {
    // This is committed before the child starts, so the writes in the child have a project to
    // belong to and the parent has a state to come back to.
    store->PutProject(MakeProject(70));
    // The pipe tells the parent when to kill: the child sends one byte after both writes, while
    // its transaction is still open. A fixed delay could hit before the writes or make the test
    // slow.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // Catching everything here, followed by _exit, keeps the child from running on into the
        // test framework or destroying the objects it inherited from the parent.
        try {
            // The child opens its own connection. One inherited through fork would be shared with
            // the parent, which neither SQLite nor libpq supports.
            const auto writer = OpenStore(location);
            writer->Transaction([&] {
                writer->PutRecord(70, "Google", {});
                writer->AddPromoText(70, "half-way");
                const char c = 'w';
                [[maybe_unused]] const ssize_t n = ::write(ready[1], &c, 1);
                ::pause(); // killed here, inside the transaction
            });
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char c = 0;
    // The read blocks until the byte arrives. As the parent has closed its own writing end, a
    // child that exits early makes the read return 0, and the test fails here and does not hang.
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the writer reached the middle of its transaction";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only if a signal ended the child. Had it left through _exit(1), the transaction would
    // have ended in the ordinary way and the test would prove nothing.
    EXPECT_TRUE(WIFSIGNALED(status));

    store->AddPromoText(70, "after"); // waits for nothing the dead writer held
    EXPECT_FALSE(store->FindRecord(70, "Google", {}));
    const auto texts = store->PromoTexts({70});
    // One text means that "half-way" was rolled back and that the new write was stored.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].message, "after");
}

TEST_F(BackendStore, AWriteThroughAnotherConnectionChangesTheCounter) {
    store->PutProject(MakeProject(30));
    (void)store->ChangeCounter();
    // PostgreSQL's listening connection, started by that first call, counts its start as a change
    // (whatever changed while nobody listened): wait for it, boundedly, before taking the count.
    if (auto* pg = dynamic_cast<PostgresStore*>(store.get())) {
        const auto listening = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Without this wait the listener's own start could move the counter between the two
        // readings below, and the test would see a change nobody made.
        while (!pg->Listening() && std::chrono::steady_clock::now() < listening) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(pg->Listening());
    }
    // Only a difference between two readings has a meaning here; the test relies on no particular
    // value.
    const uint64_t before = store->ChangeCounter();
    EXPECT_EQ(store->ChangeCounter(), before) << "nothing changed";
    {
        // This store is opened and closed inside the block, so the write comes from a connection
        // that the first store knows nothing about.
        const auto other = OpenStore(location);
        other->AddPromoText(30, "from another connection");
    }
    // Other connections' writes are polled (PostgreSQL) or read from shared memory (SQLite): wait for
    // it, boundedly.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (store->ChangeCounter() == before && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(store->ChangeCounter(), before);
    // And an own write at once.
    const uint64_t now = store->ChangeCounter();
    // No wait is allowed here: the counter must already have moved when the writing call returns,
    // so that a server does not answer from old data after its own write.
    store->AddPromoText(30, "own");
    EXPECT_NE(store->ChangeCounter(), now);
}

// --- PostgreSQL only ---

class BackendPostgresStore : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so on SQLite no test here uses the empty
    // location.
    void SetUp() override {
        if (!OnPostgres()) {
            GTEST_SKIP() << "PostgreSQL only: runs in the pg. pass";
        }
        location = FreshPostgresDatabase();
    }
    // Ends every other session on the database, as a server restart or a network cut would.
    void CutConnections() {
        // This extra connection does the cutting and the watching. It leaves itself out by its
        // backend pid, and the database filter spares sessions of other databases on the same
        // server.
        PGconn* c = PQconnectdb(location.c_str());
        ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        // One statement both ends the sessions and notes their pids. The array comes back as text
        // such as "{12,34}", which can be passed unchanged as the int[] parameter of the query
        // below. With no session to end, array_agg gives NULL, which libpq returns as an empty
        // string.
        PGresult* r =
            PQexec(c, "SELECT array_agg(pid)::text, bool_and(pg_terminate_backend(pid)) FROM "
                      "pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
        const std::string pids = PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        EXPECT_FALSE(pids.empty()) << "no session to cut";
        // Terminating only signals the sessions: wait (boundedly) until they are gone, so that the
        // next statement meets a closed connection rather than racing the termination.
        const char* values[] = {pids.c_str()};
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool gone = pids.empty();
        while (!gone && std::chrono::steady_clock::now() < giveUp) {
            r = PQexecParams(c, "SELECT count(*) FROM pg_stat_activity WHERE pid = ANY($1::int[])", 1,
                             nullptr, values, nullptr, nullptr, 0);
            // A failed query does not count as gone: the status is checked first, and the loop
            // tries again until the deadline.
            gone = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "0";
            PQclear(r);
            if (!gone) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        EXPECT_TRUE(gone) << "sessions " << pids << " still there";
        PQfinish(c);
    }
    std::string location;
};

TEST_F(BackendPostgresStore, ALostConnectionIsTakenUpAgainWithoutLosingOrRepeatingAWrite) {
    PostgresStore store(location);
    store.PutProject(MakeProject(50));
    // Both numbers are taken before the first cut, so that the later comparisons can show a new
    // connection and a moved counter.
    const uint64_t connections = store.Connections();
    const uint64_t counter = store.ChangeCounter();

    CutConnections();
    // The connection is already closed when this statement is sent, so the store has to reconnect
    // and send it again. Two rows afterwards would mean that the write was applied twice, none
    // that it was lost.
    const int64_t id = store.AddPromoText(50, "after the cut");
    EXPECT_GT(store.Connections(), connections) << "reconnected";
    const auto texts = store.PromoTexts({50});
    ASSERT_EQ(texts.size(), 1u) << "written exactly once";
    EXPECT_EQ(texts[0].id, id);

    CutConnections();
    EXPECT_TRUE(store.FindProject(50)) << "a read reconnects too";
    EXPECT_NE(store.ChangeCounter(), counter) << "caches are emptied after a reconnection";

    CutConnections();
    store.Transaction([&] {
        store.PutRecord(50, "Google", {});
        store.AddPromoText(50, "in a transaction");
    });
    // One text from the first part and one from this transaction make two.
    EXPECT_EQ(store.PromoTexts({50}).size(), 2u);
    EXPECT_TRUE(store.FindRecord(50, "Google", {}));
}

TEST_F(BackendPostgresStore, TextItCannotStoreIsRefusedNotTruncated) {
    PostgresStore store(location);
    store.PutProject(MakeProject(60));
    // The text has 12 bytes: 6, the zero byte and 5. Passed on as a C string it would be stored as
    // "before" without any error, so the store has to refuse it.
    EXPECT_THROW(store.AddPromoText(60, std::string("before\0after", 12)), StoreError);
    // 0xC3 opens a two-byte UTF-8 sequence, and the space after it is not a continuation byte.
    EXPECT_THROW(store.AddPromoText(60, "\xC3 broken"), StoreError);
    EXPECT_TRUE(store.PromoTexts({60}).empty());
}

// A server reading from a streaming replica (which cannot LISTEN) sees a write to the primary through
// the replicated generation row.
TEST_F(BackendPostgresStore, AServerOnAReplicaSeesAWriteToThePrimary) {
    TempDir dir;
    const SmallWorld world = PopulateSmallWorld(location, dir.Path() / "files");
    // The database name is whatever follows the last slash of the location. The replica carries
    // the same databases, so its address is the replica server's prefix with that name added.
    const std::string database = location.substr(location.rfind('/') + 1);
    const std::string replicaServer = StartPostgresReplica(dir.Path());
    const std::string replica = replicaServer + database;
    // Stops the replica on every way out, including a failed ASSERT. It is declared after the
    // folder and before the server, so on such an early return the server goes first, then the
    // replica, and the folder it runs in last.
    struct StopReplica {
        const fs::path& dir;
        ~StopReplica() { StopPostgresReplica(dir); }
    } stop{dir.Path()};

    ServerOptions options;
    options.store = replica;
    options.files = dir.Path() / "files";
    options.threads = 1;
    options.logRequests = false;
    auto server = std::make_unique<Server>(options);
    server->Start();
    Http http(server->BaseUrl());
    const Fields form = {
        {"ProjectId", "42"}, {"Signature", world.signature}, {"Version", "1"}, {"Platform", "Google"}};
    // The server answers once before the write, so the later reply has to replace something it has
    // already served.
    const std::string before = http.Post("/lumo/fetchproject.php", form).body;
    ASSERT_NE(before.find("\"TestAds\":"), std::string::npos) << before;

    auto primary = OpenStore(location);
    ProjectRecord record = *primary->FindRecord(42, "Google", {});
    // Both fields are changed relative to what is stored, so the expected text cannot already be
    // in the earlier reply. An override of 2 becomes 1, and any other value becomes 2.
    record.testAds = !record.testAds;
    record.campaignOverride = record.campaignOverride == 2 ? 1 : 2;
    primary->PutRecord(42, "Google", record);
    const std::string want = std::string("\"TestAds\":") + (record.testAds ? "true" : "false");

    // Replayed and polled within a fraction of a second; bounded at 10 s for a loaded machine.
    const auto start = std::chrono::steady_clock::now();
    std::string after = http.Post("/lumo/fetchproject.php", form).body;
    while (after.find(want) == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = http.Post("/lumo/fetchproject.php", form).body;
    }
    // If the wait ran out, the replica's own log is added to the failure, since the cause may lie
    // in replication and not in the server.
    if (after.find(want) == std::string::npos) {
        std::stringstream log;
        log << std::ifstream(dir.Path() / "replica/server.log").rdbuf();
        ADD_FAILURE() << "not seen: " << after << "\nthe replica's log:\n" << log.str();
    }
    // Both fields belong to one row, so once the new TestAds value is seen the new override must
    // be in the same reply.
    EXPECT_NE(after.find("\"CampaignOverride\":" + std::to_string(record.campaignOverride)),
              std::string::npos)
        << after;
    RecordProperty("seen_after_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::steady_clock::now() - start)
                                                         .count()));
    server.reset();

    // A database the primary has given no schema yet: opening it on the replica says so (it cannot
    // write one there). Waits, boundedly, for the new database to be replayed.
    const std::string empty = FreshPostgresDatabase();
    // The replica may not have this database yet, so the first attempts can fail with a connection
    // error. The loop repeats until the message mentions the replica. If opening succeeds it stops
    // at once, and "opened" then fails the check below.
    const std::string emptyOnReplica = replicaServer + empty.substr(empty.rfind('/') + 1);
    std::string message;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (message.find("replica") == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
        try {
            OpenStore(emptyOnReplica);
            message = "opened";
            break;
        } catch (const std::exception& e) {
            message = e.what();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(message.find("read-only replica without the current schema"), std::string::npos) << message;
}

// Copies every row through the Store interface (so it also shows the interface reaches all data).
void CopyStore(Store& from, Store& to) {
    // All projects go in before anything else, because the target refuses rows whose project is
    // missing.
    for (const Project& p : from.Projects()) {
        to.PutProject(p);
    }
    for (const Project& p : from.Projects()) {
        for (const std::string& platform : from.RecordPlatforms(p.id)) {
            // An empty version asks for the base record. Overrides are copied separately below,
            // each under its own version.
            to.PutRecord(p.id, platform, *from.FindRecord(p.id, platform, {}));
            for (const Placement& placement : from.Placements(p.id, platform)) {
                to.PutPlacement(p.id, platform, placement);
            }
        }
        for (const auto& [platform, version] : from.VersionRecords(p.id)) {
            to.PutVersionRecord(p.id, platform, version, *from.FindRecord(p.id, platform, version));
        }
        const MediationData m = from.Mediation(p.id);
        for (const BannerRecord& b : m.banners) {
            to.PutBanner(p.id, b);
        }
        // Keys, like placements, are served in the order of insertion, so copying them in the
        // order read keeps the replies of both stores equal.
        for (const KeyRecord& k : m.keys) {
            to.PutKey(p.id, k);
        }
        for (const Campaign& c : from.Campaigns(p.id)) {
            to.PutCampaign(c);
        }
        for (const PromoMessage& t : from.PromoTexts({p.id})) {
            // Only the message is passed on: the target gives each text an id of its own, and the
            // order follows from the order of insertion.
            to.AddPromoText(p.id, t.message);
        }
        for (const AdFile& f : from.AdFilesOf(p.id)) {
            to.AddAdFile(f);
        }
    }
}

// The demo data on both stores, one files folder: every operation answers the same bytes.
TEST_F(BackendPostgresStore, DemoRepliesAreByteIdenticalToSqlite) {
    TempDir dir;
    SeedOptions seed = DemoSeedOptions(dir.Path() / "files");
    seed.database = dir.Path() / "demo.sqlite";
    const SeedReport report = SeedDemo(seed);
    const DemoSettings s = RepositoryDemoSettings();
    // The seed makes random demo keys: copy its rows instead of seeding again.
    {
        SqliteStore from(seed.database);
        PostgresStore to(location);
        // A single transaction means that a failure half-way leaves the target empty and not
        // partly filled. Both stores are closed at the end of the block, before the servers open
        // the same data.
        to.Transaction([&] { CopyStore(from, to); });
    }
    const fs::path files = seed.files;
    // The two servers differ only in where their rows come from. The files folder and all other
    // options are the same, so any difference in a reply comes from the store.
    auto start = [&](bool postgres) {
        ServerOptions o;
        if (postgres) {
            o.store = location;
        } else {
            o.database = dir.Path() / "demo.sqlite";
        }
        o.files = files;
        o.threads = 1;
        o.logRequests = false;
        auto server = std::make_unique<Server>(o);
        server->Start();
        return server;
    };
    const auto sqlite = start(false);
    const auto postgres = start(true);
    Http a(sqlite->BaseUrl());
    Http b(postgres->BaseUrl());

    const std::string id = std::to_string(s.projectId);
    // The list includes a version with a beta name and a wrong signature, so version lookup and
    // refusals are compared too, not just the plain successful replies.
    std::vector<std::pair<std::string, Fields>> posts = {
        {"/lumo/fetchproject.php",
         {{"ProjectId", id}, {"Signature", s.signature}, {"Version", "1.0.0"}, {"Platform", s.platform}}},
        {"/lumo/fetchproject.php",
         {{"ProjectId", id},
          {"Signature", s.signature},
          {"Version", "0.9.0-beta"},
          {"Platform", s.platform}}},
        {"/lumo/fetchadplacements.php",
         {{"ProjectId", id}, {"Signature", s.signature}, {"Platform", s.platform}}},
        {"/qu/fetchServerAdIds.php",
         {{"Signature", s.sdkSignature.empty() ? s.signature : s.sdkSignature},
          {"ProjectId", id},
          {"Platform", s.platform}}},
        {"/tesselads/scripts/fetchcpproject.php",
         {{"ProjectId", id},
          {"Signature", s.signature},
          {"Platform", s.platform},
          {"Brand", s.brand},
          {"Category", s.category}}},
        {"/lumo/fetchproject.php",
         {{"ProjectId", id},
          {"Signature", "wrong-" + s.signature},
          {"Version", "1"},
          {"Platform", s.platform}}},
    };
    Fields adFiles;
    // The fields are numbered from 1 and Count gives how many there are: promoted projects 5 and 9
    // would be sent as ProjectId1=5, ProjectId2=9 and Count=2.
    for (std::size_t i = 0; i < report.promoted.size(); ++i) {
        adFiles.emplace_back("ProjectId" + std::to_string(i + 1), std::to_string(report.promoted[i]));
    }
    adFiles.emplace_back("Signature", s.signature);
    adFiles.emplace_back("Platform", s.platform);
    adFiles.emplace_back("Count", std::to_string(report.promoted.size()));
    posts.emplace_back("/tesselads/scripts/fetchcpadurl.php", adFiles);

    std::set<std::string> links;
    for (const auto& [path, fields] : posts) {
        const Response ra = a.Post(path, fields);
        const Response rb = b.Post(path, fields);
        // The status is checked first, because two servers failing in the same way would also
        // return equal bodies.
        ASSERT_EQ(ra.status, 200) << path;
        EXPECT_EQ(ra.body, rb.body) << path;
        EXPECT_EQ(ra.Header("content-type"), rb.Header("content-type")) << path;
        for (std::size_t at = ra.body.find("\"FileLink\":\""); at != std::string::npos;
             at = ra.body.find("\"FileLink\":\"", at + 1)) {
            // The search text is 12 characters long, so this is where the link itself begins, and
            // it runs to the next quote. The set drops links that appear more than once.
            const std::size_t from = at + 12;
            links.insert(ra.body.substr(from, ra.body.find('"', from) - from));
        }
    }
    // With no links the loop below would compare nothing and still pass.
    EXPECT_GE(links.size(), 4u) << "the ad-file reply lists the files";
    for (const std::string& link : links) {
        const Response fa = a.Get("/tesselads/ads/" + link);
        const Response fb = b.Get("/tesselads/ads/" + link);
        EXPECT_EQ(fa.status, 200) << link;
        EXPECT_EQ(fa.body, fb.body) << link;
        // Equal tags mean that a client holding a file from one server can revalidate it against
        // the other.
        EXPECT_EQ(fa.Header("etag"), fb.Header("etag")) << link;
    }
}

} // namespace
} // namespace backend::test
