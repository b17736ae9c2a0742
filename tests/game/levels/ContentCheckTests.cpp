// `lumo-game --check` on the shipped content (it must be sound) and on small broken copies of it:
// each fault is reported with its file and object, and the run exits 8.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/lumo-game/GameRun.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Runs the game program with its check option over content folders and reads the exit status and
// printed report. The shipped folder must pass with 0 findings. For the faults, the shipped
// gameplay scene is parsed, damaged in memory by one small edit and written into a scratch content
// folder, where the run must exit 8 and name the fault. Shipped files are read, linked or copied
// but not written, so the cases do not affect one another.
const fs::path kShipped = fs::path(LUMO_SOURCE_DIR) / "content";

Json ShippedScene() {
    std::ifstream in(kShipped / "scenes" / "GamePlay.scene.json");
    return Json::parse(in);
}

// Returns a reference into the given scene, so assigning through it changes the document that is
// later written out. It is valid as long as that scene lives and its object list is not resized.
Json& Controller(Json& scene) {
    for (Json& object : scene["objects"]) {
        for (const Json& component : object.value("components", Json::array())) {
            if (component.value("type", "") == "Lumo_GameController") {
                // `value` copies: reach the stored component through the object itself.
                for (Json& stored : object["components"]) {
                    if (stored.value("type", "") == "Lumo_GameController") {
                        return stored["fields"];
                    }
                }
            }
        }
    }
    throw std::runtime_error("no controller in the shipped scene");
}

// A content folder with the shipped resources and the given gameplay scene (and extra scenes).
fs::path Content(const std::string& name, const Json& gameplay, const std::string& extraName = "",
                 const std::string& extraText = "") {
    const fs::path root = apptest::Scratch("check-" + name) / "content";
    fs::create_directories(root / "scenes");
    // Resources are linked rather than copied, so anything written below this path would land in
    // the shipped folder.
    fs::create_directory_symlink(kShipped / "Resources", root / "Resources");
    fs::copy_file(kShipped / "project.json", root / "project.json");
    // The temporary stream closes at the end of the statement, so the scene is completely on disk
    // before the program starts.
    std::ofstream(root / "scenes" / "GamePlay.scene.json") << gameplay.dump(1);
    if (!extraName.empty()) {
        std::ofstream(root / "scenes" / (extraName + ".scene.json")) << extraText;
    }
    return root;
}

// The data folder sits beside the content folder in the same scratch directory, which keeps what a
// run saves apart from other cases.
apptest::GameRun Check(const fs::path& content) {
    return apptest::RunGame({"--check", "--quiet", "--content", content.string(), "--data-dir",
                             (content.parent_path() / "data").string()},
                            content.parent_path());
}

TEST(ContentCheck, TheShippedContentIsSound) {
    const apptest::GameRun run =
        apptest::RunGame({"--check", "--quiet", "--content", kShipped.string(), "--data-dir",
                          (apptest::Scratch("check-shipped") / "data").string()},
                         apptest::Scratch("check-shipped-run"));
    EXPECT_EQ(run.status, 0) << run.output;
    // The expected number of scenes is counted from the folder, so adding a shipped scene needs no
    // change here.
    int scenes = 0;
    for (const auto& entry : fs::directory_iterator(kShipped / "scenes")) {
        scenes += entry.path().string().ends_with(".scene.json") ? 1 : 0;
    }
    EXPECT_NE(run.output.find("check: " + std::to_string(scenes) + " scenes, 0 findings"), std::string::npos)
        << run.output;
}

TEST(ContentCheck, EachBrokenSceneIsReportedWithItsFileAndObject) {
    // Findings read as file, object, then fault. The file part starts at the content folder's own
    // name, so the scratch path above it does not matter.
    const std::string controller = "content/scenes/GamePlay.scene.json: GameController: ";
    // The last two fields default to empty, and then no second scene is written. Rows about
    // another scene fill them in and leave the gameplay scene as shipped.
    struct Case {
        const char* name;
        std::function<void(Json& scene)> breakIt;
        std::string expected; // a line fragment of the report
        std::string extraName = "";
        std::string extraText = "";
    };
    // Levels and objectives are numbered from 1 in the report but from 0 in the JSON: Levels[2] is
    // reported as level 3, and Objectives[1] as objective 2. Player indexes and route steps are
    // reported from 0, so index 9 stays 9. The label row removes one of the reward labels, leaving
    // 1 for the 2 rewards of level 7.
    const Case cases[] = {
        {"no levels", [](Json& s) { Controller(s)["Levels"] = Json::array(); },
         controller + "the game controller has no levels"},
        {"no players", [](Json& s) { Controller(s)["Players"] = Json::array(); },
         controller + "the game controller has no players"},
        {"a level without objectives",
         [](Json& s) { Controller(s)["Levels"][2]["Objectives"] = Json::array(); },
         controller + "level 3 \"Loading Bay\" has no objectives"},
        {"an objective without instruction",
         [](Json& s) { Controller(s)["Levels"][0]["Objectives"][1]["Instruction"] = ""; },
         controller + "level 1 \"First Round\" objective 2 has no instruction"},
        {"rewards without labels", [](Json& s) { Controller(s)["Interface"]["RewardsText"].erase(1); },
         controller + "level 7 \"Against the Clock\" has 2 rewards but only 1 reward labels"},
        {"a bad secondary player index",
         [](Json& s) { Controller(s)["Levels"][7]["SecondaryPlayers"][0]["PlayerIndex"] = 9; },
         controller + "level 8 \"Two Couriers\" secondary player index 9 is not one of the 4 players"},
        {"a secondary player that is the primary",
         [](Json& s) { Controller(s)["Levels"][7]["SecondaryPlayers"][0]["PlayerIndex"] = 0; },
         controller + "level 8 \"Two Couriers\" secondary player index 0 is its primary player"},
        {"a named object the components look up",
         [](Json& s) {
             // Renaming the courier breaks a route elsewhere in the scene that finds it by name,
             // so the finding names the route's object and not the renamed one.
             for (Json& object : s["objects"]) {
                 if (object.value("prefab", "") == "Quorvane/Delivery/DeliveryBoy") {
                     object["name"] = "Courier";
                 }
             }
         },
         "content/scenes/GamePlay.scene.json: First Round/AutoplayRoute: route step 4 (Walk) looks up an "
         "object named "
         "\"Delivery_Boy\", and the scene has none"},
        {"a widget a route taps",
         [](Json& s) {
             // Adds an object whose single step taps a path that is not in the scene. Nested pairs
             // of a string and a value become JSON objects, and the extra braces around them make
             // the arrays.
             s["objects"].push_back(
                 {{"id", "r"},
                  {"name", "Route"},
                  {"components",
                   {{{"type", "RouteFollower"},
                     {"fields", {{"steps", {{{"action", "Tap"}, {"button", "GamePlayCanvas/Nope"}}}}}}}}}});
         },
         "content/scenes/GamePlay.scene.json: Route: route step 0 (Tap) taps \"GamePlayCanvas/Nope\", which "
         "is not an "
         "object "
         "path of the scene"},
        {"a tag an objective waits for", [](Json&) {},
         "content/scenes/Yard.scene.json: Goal: ObjectiveComplete (isVehicle) waits for an object tagged "
         "\"Vehicle\", and the scene has none",
         "Yard",
         R"({ "objects": [ { "id": "goal", "name": "Goal", "components": [ { "type": "BoxCollider",
              "fields": { "isTrigger": true } }, { "type": "ObjectiveComplete", "fields": { "isVehicle": true } } ] } ] })"},
        {"a scene that does not load", [](Json&) {}, "content/scenes/Broken.scene.json: does not load",
         "Broken", R"({ "objects": [ { "id": "a", "name": "A", "parent": "missing" } ] })"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json scene = ShippedScene();
        c.breakIt(scene);
        const apptest::GameRun run = Check(Content(c.name, scene, c.extraName, c.extraText));
        EXPECT_EQ(run.status, 8) << run.output;
        // Looks for the expected text anywhere in the output, so one edit may lead to further
        // findings without failing the row.
        EXPECT_NE(run.output.find("check: " + c.expected), std::string::npos) << run.output;
    }
}

} // namespace
