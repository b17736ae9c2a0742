// A launch of the advertising layer against the studio's back end, started in-process on a
// loopback port with a store of its own: the game's project (the shipped settings' number and
// credentials) with a record, placements, a banner record and SDK keys that each test may change
// before the server starts. The world loads the shipped resources (dialogues, set-up objects).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/Server.h"
#include "backend/SqliteStore.h"
#include "engine/testing/TestWorld.h"
#include "tests/game/support/GameTestSupport.h"

class Quenta;

namespace advtest {

struct BackendData {
    bool eea = false;
    std::string regionPath = "/getconfig/pubvendors"; // where the consent flow asks for the region
    std::vector<backend::KeyRecord> keys{{"Google", "ISKey", "google-is-key"},
                                         {"Apple", "ISKey", "apple-is-key"},
                                         {"Google", "GAGameKey", "ga-game"},
                                         {"Google", "FBAppId", "fb-app"}};
    std::vector<backend::BannerRecord> banners{{"Google", 3, 1, 12.0}};
};

class Launch {
public:
    explicit Launch(BackendData data = {}, bool shippedResources = true);
    ~Launch();

    // Creates the controller, points the settings at the back end and starts it.
    Quenta* Start();
    // Steps (with real pauses, the server works on its threads) until `done`; false after 10 s.
    bool Until(const std::function<bool()>& done) { return t->RunUntilWall(done, 10.0); }
    std::string Base() const { return server->BaseUrl(); }
    engine::testkit::TestWorld& World() { return *t; }
    std::vector<std::string> QuLines() const { return gametest::QuLines(t->logs()); }
    bool Logged(const std::string& line) const;

private:
    std::string regionPath;
    std::filesystem::path folder;
    std::unique_ptr<backend::Server> server;
    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
};

} // namespace advtest
