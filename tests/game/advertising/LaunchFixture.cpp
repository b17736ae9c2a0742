/*
 * Builds a throwaway folder, a test world and a seeded SQLite store, then starts an in-process
 * server on that store and loads the Menu scene. Start() writes the server's address into the
 * settings before it creates and initialises the controller. A test can therefore change settings
 * or stored preferences between construction and Start(). Teardown runs from the world to the
 * server to the folder they used.
 */
#include "tests/game/advertising/LaunchFixture.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "backend/Credentials.h"
#include "engine/core/GameObject.h"
#include "engine/data/SceneManager.h"
#include "game/advertising/QuSettings.h"
#include "game/advertising/Quenta.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SharedUtils.h"

namespace advtest {

namespace {

std::filesystem::path NewFolder() {
    std::random_device seed;
    auto dir = std::filesystem::temp_directory_path() / ("lumo-adv-" + std::to_string(seed()));
    std::filesystem::create_directories(dir / "files");
    return dir;
}

} // namespace

Launch::Launch(BackendData data, bool shippedResources)
    : regionPath(data.regionPath), folder(NewFolder()), content(shippedResources) {
    content.EmptyScene("Menu");
    t = std::make_unique<engine::testkit::TestWorld>(content.Options());
    // The shipped settings say which project this game is; the store gets exactly that.
    const LumoSettings& lumo = LumoSettings::Instance();
    const QuSettings& qu = QuSettings::Instance();
    {
        // This store lives only to the end of the block, so it is destroyed before the server is
        // built on the same database path.
        backend::SqliteStore store(folder / "backend.sqlite");
        backend::Project project;
        project.id = lumo.ProjectID;
        project.name = "Parcel Truck Run";
        project.brand = "Palisto";
        project.category = "Simulation";
        project.signatureHash = backend::HashCredential(lumo.UserSignature.value_or(""));
        if (qu.UserSignature) {
            project.sdkSignatureHash = backend::HashCredential(*qu.UserSignature);
        }
        store.PutProject(project);
        store.PutRecord(project.id, "Google", backend::ProjectRecord{});
        store.PutPlacement(project.id, "Google", {"LevelComplete", "Network", 1});
        for (const auto& banner : data.banners) {
            store.PutBanner(project.id, banner);
        }
        for (const auto& key : data.keys) {
            store.PutKey(project.id, key);
        }
    }
    backend::ServerOptions options;
    options.database = folder / "backend.sqlite";
    options.files = folder / "files";
    options.threads = 1;
    options.eea = data.eea;
    options.logRequests = false;
    server = std::make_unique<backend::Server>(options);
    server->Start();
    // A constructor cannot use gtest's ASSERT macros, because they return from the function, so a
    // failed load is recorded and construction goes on.
    EXPECT_TRUE(engine::SceneManager::LoadSceneNow("Menu"));
}

Launch::~Launch() {
    // The world goes first, while the server still runs, and the folder last, once the server has
    // stopped. The error_code overload reports a failed removal without throwing from the
    // destructor.
    t.reset();
    server->Stop();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

Quenta* Launch::Start() {
    LumoSettings::Instance().BackendURL = server->BaseUrl();
    QuSettings::Instance().RegionURL = server->BaseUrl() + regionPath;
    LumoSettings::OverrideSharedData();
    SharedUtils::EnableLogs = true;
    Quenta* quenta = engine::GameObject::Create("Quenta")->AddComponent<Quenta>();
    quenta->Initialize();
    return quenta;
}

bool Launch::Logged(const std::string& line) const {
    // The whole line must match, not a part of it.
    const auto lines = QuLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace advtest
