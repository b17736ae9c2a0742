/*
 * Feeds events to the analytics agent and checks what comes out: JSON lines in the persistent data
 * folder, or batches accepted by a real back-end server on loopback. Each test creates its
 * TestWorld before fetching the agent, sets any collector fields before Initialize, and calls
 * Flush before reading the file or the counters. A second run of the game is played by copying the
 * first world's data folder into a new world before the agent is initialised there.
 */
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/Credentials.h"
#include "backend/Server.h"
#include "backend/SqliteStore.h"
#include "engine/core/GameObject.h"
#include "engine/data/Json.h"
#include "engine/testing/TestWorld.h"
#include "engine/util/AtomicFile.h"
#include "platform/analytics/AnalyticsAgent.h"
#include "platform/analytics/AnalyticsSetup.h"

using platform::AnalyticsAgent;

namespace {

// Parses each line as its own JSON document, leaving out the newline: with a break at offset 10,
// the first line is characters 0 to 9 and the next starts at 11. A missing file reads as empty
// text and gives an empty vector, so the callers' size checks fail plainly.
std::vector<engine::JsonValue> Lines(const std::filesystem::path& file) {
    std::vector<engine::JsonValue> out;
    const std::string text = engine::ReadFile(file).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        out.push_back(engine::ParseJson(text.substr(start, nl - start)));
        start = nl + 1;
    }
    return out;
}

// Puts the settings on a new game object, so a TestWorld has to exist before this is called.
platform::AnalyticsSetup* MakeSetup(int maxBytes) {
    auto* setup = engine::GameObject::Create("GameAnalytics")->AddComponent<platform::AnalyticsSetup>();
    setup->MaxFileBytes = maxBytes;
    return setup;
}

} // namespace

TEST(AnalyticsAgent, EventsBecomeJsonLinesInThePersistentFolder) {
    engine::testkit::TestWorld t;
    AnalyticsAgent& agent = AnalyticsAgent::Get();
    // Sent before Initialize, this event must leave no trace. The checks for three lines and a
    // last seq of 3 show that it was neither written nor given a number.
    agent.AddProgressionEvent(platform::ProgressionStatus::Start, "dropped: not initialised");
    agent.Initialize(*MakeSetup(64 * 1024));
    agent.AddProgressionEvent(platform::ProgressionStatus::Complete, "3");
    agent.AddProgressionEvent(platform::ProgressionStatus::Start, "Level \"1\"", "2");
    agent.AddAdEvent(platform::AdAction::Show, platform::AdKind::Interstitial, "tesselad", "Crate Stack");
    agent.Flush();
    const auto lines = Lines(t.world().PersistentDataPath() / "AnalyticsEvents.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["status"], "Complete");
    EXPECT_EQ(lines[0]["progression"], engine::JsonValue::array({"3"}));
    // The quotes in the level name come back unchanged after parsing, which shows that the writer
    // escaped them.
    EXPECT_EQ(lines[1]["progression"], engine::JsonValue::array({"Level \"1\"", "2"}));
    EXPECT_EQ(lines[2]["category"], "ads");
    EXPECT_EQ(lines[2]["adType"], "Interstitial");
    EXPECT_EQ(lines[2]["adNetwork"], "tesselad");
    EXPECT_EQ(lines[2]["placement"], "Crate Stack");
    EXPECT_EQ(lines[2]["seq"], 3);
}

TEST(AnalyticsAgent, TheCapDropsTheOldestAndCountsThemAcrossRuns) {
    engine::testkit::TestWorld::Options options;
    // The first world's folder must still exist once its block ends, because the second run copies
    // from it; the test therefore deletes it itself at the end.
    options.keepDataFolder = true;
    std::filesystem::path folder;
    {
        engine::testkit::TestWorld t(options);
        folder = t.world().PersistentDataPath();
        AnalyticsAgent& agent = AnalyticsAgent::Get();
        // 1024 bytes shared by 40 events is about 25 bytes each, less than one line with its
        // status, progression and seq takes, so the cap is sure to push lines out.
        agent.Initialize(*MakeSetup(1024));
        for (int i = 1; i <= 40; ++i) {
            agent.AddProgressionEvent(platform::ProgressionStatus::Start, std::to_string(i));
        }
        agent.Flush();
        const auto lines = Lines(folder / "AnalyticsEvents.jsonl");
        ASSERT_FALSE(lines.empty());
        EXPECT_LE(engine::ReadFile(folder / "AnalyticsEvents.jsonl")->size(), 1024u);
        EXPECT_EQ(lines.back()["progression"][0], "40") << "the newest is kept";
        // Every event is either still in the file or counted as dropped, so none may vanish
        // uncounted.
        EXPECT_EQ(agent.Dropped() + static_cast<std::int64_t>(lines.size()), 40);
        // Numbering starts at 1, so if 30 events had gone, the first one left would be number 31.
        EXPECT_EQ(lines.front()["seq"], agent.Dropped() + 1) << "exactly the oldest went";
    }
    // The file and its count are kept (an offline player's events wait for the next run).
    engine::testkit::TestWorld::Options again;
    again.keepDataFolder = true;
    {
        engine::testkit::TestWorld t(again);
        // The copy must come before Initialize, since the checks below expect the agent to know
        // the earlier file and its count straight after that call.
        std::filesystem::copy(folder, t.world().PersistentDataPath(),
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
        AnalyticsAgent& agent = AnalyticsAgent::Get();
        agent.Initialize(*MakeSetup(1024));
        // Read before this run adds any event, so a count above zero can only come from the first
        // run.
        const std::int64_t before = agent.Dropped();
        EXPECT_GT(before, 0);
        for (int i = 0; i < 10; ++i) {
            agent.AddProgressionEvent(platform::ProgressionStatus::Fail, "again");
        }
        agent.Flush();
        EXPECT_GE(agent.Dropped(), before + 10) << "each new line, no shorter than the old, pushes one out";
        const auto lines = Lines(t.world().PersistentDataPath() / "AnalyticsEvents.jsonl");
        EXPECT_EQ(lines.back()["status"], "Fail");
        // 40 events from the first run and 10 from this one.
        EXPECT_EQ(agent.Dropped() + static_cast<std::int64_t>(lines.size()), 50);
        std::filesystem::remove_all(t.world().PersistentDataPath());
    }
    std::filesystem::remove_all(folder);
}

// --- posting to the back end's collector, over HTTP on loopback ----------------------------------------

namespace {

constexpr int32_t kProject = 77;
const std::string kCredential = "analytics-collector-test-credential-0123456789";

struct Collector {
    std::filesystem::path folder;
    std::unique_ptr<backend::Server> server;

    // Registers the test project in a fresh database but starts no server, so a test can first run
    // with nothing listening. The store is a local variable and is gone before Start has the
    // server open the same database file.
    Collector() {
        std::random_device seed;
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() / ("lumo-collector-" + std::to_string(seed()));
        std::filesystem::create_directories(folder / "files");
        backend::SqliteStore store(folder / "backend.sqlite");
        backend::Project project;
        project.id = kProject;
        project.name = "Collector Test";
        project.brand = "Palisto";
        project.category = "Simulation";
        // The database gets only the hash, while the agent sends the plain credential as its
        // Signature field.
        project.signatureHash = backend::HashCredential(kCredential);
        store.PutProject(project);
    }
    void Start() {
        backend::ServerOptions o;
        o.database = folder / "backend.sqlite";
        o.files = folder / "files";
        o.threads = 1;
        o.logRequests = false;
        server = std::make_unique<backend::Server>(o);
        server->Start();
    }
    // The server is stopped before its folder goes, since its database and files lie there. It is
    // null when the test never called Start.
    ~Collector() {
        if (server) {
            server->Stop();
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Batches of three make a handful of events span several posts, and a retry delay of zero keeps
// the tests from waiting.
platform::AnalyticsSetup* CollectingSetup(const std::string& url) {
    platform::AnalyticsSetup* setup = MakeSetup(64 * 1024);
    setup->CollectorURL = url;
    setup->BatchSize = 3;
    setup->RetrySeconds = 0.0f;
    return setup;
}

// Counts newlines without parsing. A missing file counts as zero, so an emptied file and a deleted
// one look the same to the tests.
std::size_t LinesIn(const std::filesystem::path& file) {
    const std::string text = engine::ReadFile(file).value_or("");
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(AnalyticsCollector, BatchesGoToTheCollectorAndLeaveTheFile) {
    Collector collector;
    collector.Start();
    engine::testkit::TestWorld t;
    AnalyticsAgent& agent = AnalyticsAgent::Get();
    agent.SetCollectorFields({{"ProjectId", std::to_string(kProject)}, {"Signature", kCredential}});
    agent.Initialize(*CollectingSetup(collector.server->BaseUrl() + "/analytics/collect"));
    for (int i = 0; i < 7; ++i) {
        // Quotes and an ampersand have meaning in JSON and in form encoding, so each name has to
        // be encoded properly to reach the collector whole.
        agent.AddProgressionEvent(platform::ProgressionStatus::Start,
                                  "level \"" + std::to_string(i) + "\"&more");
    }
    agent.Flush();
    EXPECT_EQ(agent.Posted(), 7) << "three batches: 3, 3 and 1";
    EXPECT_EQ(LinesIn(agent.FilePath()), 0u);
}

TEST(AnalyticsCollector, EventsWaitInTheFileWhileTheCollectorIsAwayOrRefusesAndGoLater) {
    Collector collector;
    engine::testkit::TestWorld::Options options;
    options.keepDataFolder = true;
    std::filesystem::path data;
    {
        // Nothing listens yet: offline.
        engine::testkit::TestWorld t(options);
        data = t.world().PersistentDataPath();
        AnalyticsAgent& agent = AnalyticsAgent::Get();
        agent.SetCollectorFields({{"ProjectId", std::to_string(kProject)}, {"Signature", kCredential}});
        // The address is written out because collector.server is still null here and has no
        // BaseUrl to ask for.
        agent.Initialize(*CollectingSetup("http://127.0.0.1:9/analytics/collect"));
        for (int i = 0; i < 4; ++i) {
            agent.AddProgressionEvent(platform::ProgressionStatus::Fail, std::to_string(i));
        }
        agent.Flush();
        EXPECT_EQ(agent.Posted(), 0);
        // A failed post must take nothing out of the file: all four events are still waiting.
        EXPECT_EQ(LinesIn(agent.FilePath()), 4u);
    }
    collector.Start();
    // Each pass starts from its own copy of the offline run's folder, so the refused pass cannot
    // change what the accepted one finds.
    for (const bool rightCredential : {false, true}) {
        SCOPED_TRACE(rightCredential ? "accepted" : "refused");
        engine::testkit::TestWorld::Options again;
        again.keepDataFolder = true;
        engine::testkit::TestWorld t(again);
        std::filesystem::copy(data, t.world().PersistentDataPath(),
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
        AnalyticsAgent& agent = AnalyticsAgent::Get();
        agent.SetCollectorFields({{"ProjectId", std::to_string(kProject)},
                                  {"Signature", rightCredential ? kCredential : "not-the-credential"}});
        agent.Initialize(*CollectingSetup(collector.server->BaseUrl() + "/analytics/collect"));
        // No event is added in this run, so whatever is posted was read back from the copied file.
        agent.Flush();
        EXPECT_EQ(agent.Posted(), rightCredential ? 4 : 0) << "the earlier run's events, at start-up";
        // A refusal leaves all four lines for a later try; only acceptance empties the file.
        EXPECT_EQ(LinesIn(agent.FilePath()), rightCredential ? 0u : 4u);
        std::filesystem::remove_all(t.world().PersistentDataPath());
    }
    std::filesystem::remove_all(data);
}
