// The remote project configuration against the studio's back end, over real HTTP on loopback.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/Credentials.h"
#include "backend/Server.h"
#include "backend/SqliteStore.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/data/Json.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/LumoWireRecords.h"
#include "game/foundation/Lumo_Initializer.h"
#include "game/foundation/SharedUtils.h"
#include "tests/game/support/GameTestSupport.h"
#include "tests/game/support/RecordingAdController.h"

namespace {

constexpr int32_t kProject = 4242;
// At 44 characters this lies within the 35 to 55 that LumoSettings::ValidateSignature accepts.
const std::string kCredential = "initializer-test-credential-0123456789abcdef";

// The back end with one project; each test fills the store first.
class Configuration : public ::testing::Test {
protected:
    // Sets up the folder, the store and the scenes before the world, which is built from the
    // options of the finished content. The server is left to Launch, so a test can fill the store
    // beforehand.
    Configuration() {
        std::random_device seed;
        // The random suffix keeps test processes that run at the same time out of each other's
        // database.
        folder = std::filesystem::temp_directory_path() / ("lumo-init-" + std::to_string(seed()));
        std::filesystem::create_directories(folder / "files");
        store = std::make_unique<backend::SqliteStore>(folder / "backend.sqlite");
        backend::Project project;
        project.id = kProject;
        project.name = "Init Test";
        project.brand = "Palisto";
        project.category = "Simulation";
        // The store gets only the hash; Launch puts the plain credential into the settings.
        project.signatureHash = backend::HashCredential(kCredential);
        store->PutProject(project);
        content.EmptyScene("SplashScreen");
        content.EmptyScene("MainMenu");
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("SplashScreen"));
    }
    // The world goes first, so its objects are gone before the server they talk to stops. The
    // store is closed before its file is deleted. A test that never called Launch has no server.
    // The error code keeps remove_all from throwing out of the destructor when something cannot be
    // deleted.
    ~Configuration() override {
        t.reset();
        if (server) {
            server->Stop();
        }
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Starts the server and an initializer pointed at it (with `ads` a recording controller).
    Lumo_Initializer* Launch(Platforms platform = Platforms::Google, bool logs = true, bool ads = true) {
        backend::ServerOptions options;
        // The same file that `store` writes to, which is how records put there by a test reach the
        // server's replies.
        options.database = folder / "backend.sqlite";
        options.files = folder / "files";
        options.threads = 1;
        options.logRequests = false;
        server = std::make_unique<backend::Server>(options);
        server->Start();
        // The settings are filled in before the initializer is added. The address is read from the
        // server once it has started.
        LumoSettings& s = LumoSettings::Instance();
        s.ProjectID = kProject;
        s.UserSignature = kCredential;
        s.Platform = platform;
        s.EnableLogs = logs;
        s.EnableAdvertisements = false;
        s.BackendURL = server->BaseUrl();
        s.ProbeURL = server->BaseUrl() + probePath;
        // A single row that differs from what the tests put in the store, so a kept table can be
        // told from a replaced one.
        s.AdPlacement = {AdPlacements(true, PlacementNames::MainMenu, PlacementTypes::CrossPromo)};
        // Created ahead of the initializer, so the controller already exists when it is needed.
        // Without `ads`, the recorder pointer is left as it was.
        if (ads) {
            recorder = engine::GameObject::Create("Quenta")->AddComponent<gametest::RecordingAdController>();
        }
        return engine::GameObject::Create("Initializer")->AddComponent<Lumo_Initializer>();
    }
    // True means only that the initializer has come to an end, well or badly. Callers still have
    // to check CurrentStep for Done or Failed.
    bool Settled(const Lumo_Initializer* init) {
        return t->RunUntilWall([&] {
            return init->CurrentStep() == Lumo_Initializer::Step::Done ||
                   init->CurrentStep() == Lumo_Initializer::Step::Failed;
        });
    }
    std::vector<std::string> Lines() const { return gametest::LumoLines(t->logs()); }
    // Compares whole lines, not parts of them. The list is stored first because Lines() returns a
    // new vector each time, and begin and end must belong to the same one.
    bool Logged(const std::string& line) const {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Read by Launch, so a test that wants a failing probe has to change it before that call.
    std::string probePath = "/generate_204";
    std::filesystem::path folder;
    std::unique_ptr<backend::SqliteStore> store;
    std::unique_ptr<backend::Server> server;
    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
    gametest::RecordingAdController* recorder = nullptr;
};

} // namespace

// Follows the failure count: 1 after the first try, still 1 after 58 seconds, 2 after the full
// minute. At a time scale of 0.01, a minute of scaled time would last 6000 real seconds.
TEST_F(Configuration, TheProbeRetriesEveryMinuteOfRealTimeUntilItGetsThrough) {
    probePath = "/no/such/probe";
    store->PutRecord(kProject, "Google", backend::ProjectRecord{});
    Lumo_Initializer* init = Launch();
    const std::string failure =
        "Could not connect to server. Please check your internet connection. Trying again after 1 minute.";
    auto failures = [&] {
        const auto lines = Lines();
        return std::count(lines.begin(), lines.end(), failure);
    };
    ASSERT_TRUE(t->RunUntilWall([&] { return Logged(failure); }));
    engine::Time::SetTimeScale(0.01f); // a paused game does not slow the probe
    t->RunFor(58.0);
    EXPECT_EQ(failures(), 1);
    ASSERT_TRUE(t->RunUntilWall([&] { return failures() == 2; }));
    // Replaced while the initializer is waiting, so the address has to be read again for each try.
    // The new address does not shorten the wait: 58 seconds later there is still no success, and
    // the next try gets through without a third failure.
    LumoSettings::Instance().ProbeURL = server->BaseUrl() + "/generate_204";
    t->RunFor(58.0);
    EXPECT_FALSE(Logged("Internet connection is available. Initializing the framework !"));
    ASSERT_TRUE(Settled(init));
    EXPECT_EQ(failures(), 2);
    EXPECT_TRUE(Logged("Internet connection is available. Initializing the framework !"));
    EXPECT_EQ(init->CurrentStep(), Lumo_Initializer::Step::Done);
}

TEST_F(Configuration, TheRecordOverridesTheSettingsAndThePlacementsReplaceTheTable) {
    backend::ProjectRecord record;
    record.showAds = true;
    record.showCrossPromo = true;
    record.testAds = true;
    record.enableLog = true;
    record.campaignType = 1;
    store->PutRecord(kProject, "UDP", record);
    store->PutPlacement(kProject, "UDP", {"LevelComplete", "Both", 2});
    // The name contains "Failed", which must not make the reply look like an error.
    store->PutPlacement(kProject, "UDP", {"LevelFailed", "Network", 0});
    store->PutPlacement(kProject, "UDP", {"PauseScreen", "CrossPromo", 1});
    // Logs off in the shipped settings, on in the record.
    Lumo_Initializer* init = Launch(Platforms::UDP, /*logs=*/false);
    ASSERT_TRUE(Settled(init));
    ASSERT_EQ(init->CurrentStep(), Lumo_Initializer::Step::Done) << testing::PrintToString(Lines());
    EXPECT_TRUE(LumoSettings::IsAdvertisementsEnabled());
    EXPECT_TRUE(LumoSettings::IsCrossPromoEnabled());
    EXPECT_TRUE(SharedUtils::EnableLogs.Get());
    // UDP went out as "UDP" (the back end keeps this record under that name only).
    const auto table = LumoSettings::Instance().AdPlacement;
    // Three rows and not four: the MainMenu row set by Launch is gone, because the fetched table
    // replaces the old one and is not added to it. Use counts as on for any tested value but zero,
    // so 2 gives true and 0 gives false.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_TRUE(table[0].Use) << "Use 2 is on";
    EXPECT_EQ(table[0].PlacementType, PlacementTypes::Both);
    EXPECT_EQ(table[1].PlacementName, PlacementNames::LevelFailed) << "LevelFailed is no refusal";
    EXPECT_FALSE(table[1].Use);
    EXPECT_FALSE(Logged("Project record fetched from server for Project ID: 4242 - Platform: UDP"))
        << "written under the switch of before the reply";
    // By the time the placements arrive, the record has switched logging on, so this line is
    // written although the one before it was not.
    EXPECT_TRUE(Logged("Project ad placements fetched from server for Project ID: 4242 - Platform: UDP"));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"Initialize"});
}

TEST_F(Configuration, RefusalsAndUnknownNamesLeaveTheShippedSettings) {
    // `adsStarted` tells how far the run got. A refused credential ends it before the controller
    // is started; bad placements are found only after the record has been applied and the
    // controller initialised.
    struct Case {
        const char* name;
        std::vector<backend::Placement> placements;
        const char* signature; // null: the right one
        std::string expected;
        bool adsStarted;
    };
    // The second case has a good LevelComplete row beside the bad one, and still nothing is taken
    // over: one unknown name rejects the whole table. The wrong credential is 40 characters long,
    // so its length is acceptable and only its value is wrong.
    const std::vector<Case> cases = {
        {"wrong credential",
         {},
         "someone-else-entirely-0123456789abcdefgh",
         "Project record not synced to server for Project ID: 4242 - Platform: Google",
         false},
        {"a numeric placement name",
         {{"LevelComplete", "Network", 1}, {"7", "Network", 1}},
         nullptr,
         "Project ad placements from server name an unknown placement or type for Project ID: 4242 - "
         "Platform: Google",
         true},
        {"a type in the wrong case",
         {{"LevelComplete", "network", 1}},
         nullptr,
         "Project ad placements from server name an unknown placement or type for Project ID: 4242 - "
         "Platform: Google",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend::ProjectRecord logsOn;
        logsOn.enableLog = true; // so the placements' errors are written
        store->PutRecord(kProject, "Google", logsOn);
        // The store is shared by all cases, so the rows of the previous one have to go. On the
        // first turn there are none to remove.
        for (const char* name : {"LevelComplete", "7"}) {
            store->RemovePlacement(kProject, "Google", name);
        }
        for (const auto& p : c.placements) {
            store->PutPlacement(kProject, "Google", p);
        }
        // Without this reset, the assignment below would build the new world while the old one
        // still existed.
        t.reset();
        t = std::make_unique<engine::testkit::TestWorld>(content.Options());
        ASSERT_TRUE(engine::SceneManager::LoadSceneNow("SplashScreen"));
        // The old server is stopped after the world that used it is gone, and before Launch starts
        // another on the same database. On the first turn there is none.
        if (server) {
            server->Stop();
        }
        Lumo_Initializer* init = Launch();
        if (c.signature != nullptr) {
            // Launch has already added the initializer, but the world has not run since, so the
            // changed signature is the one that gets sent.
            LumoSettings::Instance().UserSignature = c.signature;
        }
        ASSERT_TRUE(Settled(init));
        EXPECT_EQ(init->CurrentStep(), Lumo_Initializer::Step::Failed);
        // The reason for the failure must be the last line written, and it is logged as
        // information, not as an error.
        EXPECT_EQ(gametest::Lines(t->logs(), engine::LogLevel::Info, "Lumoworks: ").back(), c.expected);
        // Stops the test on a wrong size, since the next check reads element 0.
        ASSERT_EQ(LumoSettings::Instance().AdPlacement.size(), 1u) << "the shipped table stays";
        EXPECT_EQ(LumoSettings::Instance().AdPlacement[0].PlacementType, PlacementTypes::CrossPromo);
        // Launch made a new recorder for this turn, so the count starts from zero in each case.
        EXPECT_EQ(recorder->calls.size(), c.adsStarted ? 1u : 0u);
    }
}

TEST_F(Configuration, ASecondInitializerGoesAndAMissingControllerIsReported) {
    store->PutRecord(kProject, "Google", backend::ProjectRecord{});
    Lumo_Initializer* init = Launch(Platforms::Google, true, /*ads=*/false);
    // The returned pointer is not kept: the second initializer removes its whole object at once,
    // without the world having to run, and the first stays the instance.
    engine::GameObject::Create("Initializer (2)")->AddComponent<Lumo_Initializer>();
    EXPECT_EQ(engine::GameObject::Find("Initializer (2)"), nullptr);
    EXPECT_EQ(Lumo_Initializer::Instance(), init);
    ASSERT_TRUE(Settled(init));
    // Having no controller costs a warning but does not stop the run, which still ends in Done.
    EXPECT_EQ(init->CurrentStep(), Lumo_Initializer::Step::Done);
    EXPECT_EQ(
        t->logs().Count(engine::LogLevel::Warning, "Lumo_Initializer: no mediation controller to start"), 1);
    // The record turned logs off: the placements line is no longer written.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Internet connection is available. Initializing the framework !",
                           "Project record fetched from server for Project ID: 4242 - Platform: Google"}));
}

// Keys absent from the JSON keep the defaults of the record, and ShowAds is the one that defaults
// to true. A reply that leaves it out therefore turns advertisements on.
TEST(ProjectRecord, AnEmptyRecordTurnsAdsOnAndTheRestOff) {
    const auto record = engine::Json::FromJson<LumoVariables>("{}");
    EXPECT_TRUE(record.ShowAds);
    EXPECT_FALSE(record.TestAds);
    EXPECT_FALSE(record.ShowCrossPromo);
    EXPECT_FALSE(record.EnableLog);
}
