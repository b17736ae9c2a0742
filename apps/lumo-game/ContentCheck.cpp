/*
 * Builds each scene file of a content folder into a temporary staging scene and collects
 * configuration faults as findings. For each file, CheckScenes first indexes the names, tags and
 * paths of the built objects, then hands every object to a SceneChecker, which inspects its
 * components and asks the index whether the things they look up exist. The index has to be
 * complete before the first check, because an object may refer to one that comes later in the
 * file. A file that throws while loading becomes a finding of its own, and the run goes on with
 * the next.
 */
#include "apps/lumo-game/ContentCheck.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/SceneFile.h"
#include "game/delivery/CounterObjective.h"
#include "game/delivery/DeliveryTags.h"
#include "game/delivery/MakeChild.h"
#include "game/delivery/ObjectiveComplete.h"
#include "game/delivery/PickUp.h"
#include "game/delivery/Ramp.h"
#include "game/delivery/RouteFollower.h"
#include "game/gameplay/Lumo_GameController.h"

namespace contentcheck {

namespace {

// Builds the path from the object upwards, putting each parent's name in front: a Button under
// Panel under Canvas grows from "Button" to "Panel/Button" to "Canvas/Panel/Button". There is no
// leading slash, and the Tap steps of a route must use exactly this form to be found in the index.
std::string PathOf(const engine::GameObject& object) {
    std::string path = object.name;
    for (const engine::Transform* up = object.transform().parent(); up != nullptr; up = up->parent()) {
        path = up->gameObject().name + "/" + path;
    }
    return path;
}

// What one scene offers to run-time lookups: object names, tags and full object paths.
struct SceneIndex {
    // std::less<> lets find take a string_view without building a std::string. Being sets, they
    // merge duplicates, so the index can tell that a name exists but not how many objects bear it.
    std::set<std::string, std::less<>> names;
    std::set<std::string, std::less<>> tags;
    std::set<std::string, std::less<>> paths;

    explicit SceneIndex(const std::vector<engine::GameObject*>& objects) {
        for (const engine::GameObject* object : objects) {
            names.insert(object->name);
            tags.insert(object->tag);
            paths.insert(PathOf(*object));
            // Start does not run in a staging scene, so the tag is added by hand. Without it, a
            // CounterObjective would be reported in a scene whose pickups get their tag only at
            // run time.
            if (object->GetComponent<PickUp>() != nullptr) {
                tags.insert(std::string(delivery::kPickableTag)); // a PickUp tags its object at start
            }
        }
    }
    bool HasName(std::string_view name) const { return names.find(name) != names.end(); }
    bool HasTag(std::string_view tag) const { return tags.find(tag) != tags.end(); }
    bool HasPath(std::string_view path) const { return paths.find(path) != paths.end(); }
};

class SceneChecker {
public:
    // Keeps references to the index and the findings list, so both must outlive the checker.
    // CheckScenes makes one checker per file, after that file's index.
    SceneChecker(std::string fileLabel, const SceneIndex& sceneIndex, std::vector<Finding>& out)
        : file(std::move(fileLabel)), index(sceneIndex), findings(out) {}

    // The order of the component checks decides the wording of a finding: a missing name is
    // reported once per object, by whichever component asks first. A Ramp therefore speaks for
    // kDeliveryBoy before a route step on the same object can.
    void Check(const engine::GameObject& object) {
        if (const auto* controller = object.GetComponent<Lumo_GameController>()) {
            Controller(object, *controller);
        }
        if (const auto* area = object.GetComponent<MakeChild>()) {
            if (area->isVehicle) {
                NeedName(object, delivery::kVehicleObjectivePosition, "MakeChild (isVehicle)");
            }
            if (area->isPlayer) {
                NeedName(object, delivery::kPlayerObjectivePosition, "MakeChild (isPlayer)");
            }
            // An assigned marker makes the lookup by name needless, so kArrowPosition is demanded
            // only when marker is empty.
            if (!area->marker) {
                NeedName(object, delivery::kArrowPosition, "MakeChild");
            }
        }
        if (const auto* goal = object.GetComponent<ObjectiveComplete>()) {
            // With both flags set, the player tag alone is checked, whereas MakeChild above tests
            // its two flags independently.
            if (goal->isPlayer) {
                NeedTag(object, delivery::kPlayerTag, "ObjectiveComplete (isPlayer)");
            } else if (goal->isVehicle) {
                NeedTag(object, delivery::kVehicleTag, "ObjectiveComplete (isVehicle)");
            } else {
                Add(object,
                    "ObjectiveComplete counts neither the player nor a vehicle: it can never complete");
            }
        }
        if (object.GetComponent<CounterObjective>() != nullptr) {
            NeedTag(object, delivery::kPickableTag, "CounterObjective");
        }
        if (object.GetComponent<PickUp>() != nullptr) {
            NeedName(object, delivery::kDestination, "PickUp");
        }
        if (object.GetComponent<Ramp>() != nullptr) {
            NeedName(object, delivery::kDeliveryBoy, "Ramp"); // the player it moves off the ramp
        }
        if (const auto* route = object.GetComponent<RouteFollower>()) {
            Route(object, *route);
        }
    }

private:
    // The finding holds copies of the label and the path, not the object, so it stays valid after
    // CheckScenes discards the staging scene.
    void Add(const engine::GameObject& object, std::string message) {
        findings.push_back({file, PathOf(object), std::move(message)});
    }
    // One finding per object and missing name or tag: a route walks many steps with the same boy.
    bool FirstTime(const engine::GameObject& object, std::string_view what) {
        // insert gives false in second for a key it already holds. The key leaves out the
        // component that asks, so two components missing the same name on one object share a
        // single finding.
        return reported.insert(PathOf(object) + "\n" + std::string(what)).second;
    }
    void NeedName(const engine::GameObject& object, std::string_view name, std::string_view who) {
        // The index is asked first, so reported gathers missing names only. A route with ten Walk
        // steps and no kDeliveryBoy gives one finding, worded for the first of those steps.
        if (!index.HasName(name) && FirstTime(object, name)) {
            Add(object, std::string(who) + " looks up an object named \"" + std::string(name) +
                            "\", and the scene has none");
        }
    }
    void NeedTag(const engine::GameObject& object, std::string_view tag, std::string_view who) {
        // The "tag " prefix keeps a missing tag apart from a missing name with the same text, so
        // that both are reported.
        if (!index.HasTag(tag) && FirstTime(object, std::string("tag ") + std::string(tag))) {
            Add(object, std::string(who) + " waits for an object tagged \"" + std::string(tag) +
                            "\", and the scene has none");
        }
    }

    // Steps are numbered from 0 in the messages, unlike levels and objectives, which count from 1.
    // A bad Tap, an empty Press or an unknown action bypasses FirstTime and is reported for each
    // step that has it.
    void Route(const engine::GameObject& object, const RouteFollower& route) {
        for (std::size_t i = 0; i < route.steps.size(); ++i) {
            const RouteStep& step = route.steps[i];
            const std::string at = "route step " + std::to_string(i) + " (" + step.action + ")";
            if (step.action == "Walk" || step.action == "Face") {
                NeedName(object, delivery::kDeliveryBoy, at);
            } else if (step.action == "Drive") {
                NeedTag(object, delivery::kVehicleTag, at);
            } else if (step.action == "Tap") {
                if (!index.HasPath(step.button)) {
                    Add(object,
                        at + " taps \"" + step.button + "\", which is not an object path of the scene");
                }
            } else if (step.action == "Press") {
                if (step.button.empty()) {
                    Add(object, at + " names no button");
                }
            } else if (step.action != "Wait") {
                Add(object, at + " is not a step the route knows");
            }
        }
    }

    void Level(const engine::GameObject& object, const Lumo_GameController& gc, const LevelData& level,
               const std::string& label) {
        const std::string name = label + " \"" + level.LevelName + "\"";
        // Signed, so that a negative PlayerIndex is compared as negative and not turned into a
        // large unsigned number.
        const auto players = static_cast<int32_t>(gc.Players.size());
        if (!level.LevelObject) {
            Add(object, name + " has no level object");
        }
        if (level.Objectives.empty()) {
            Add(object, name + " has no objectives");
        }
        for (std::size_t i = 0; i < level.Objectives.size(); ++i) {
            if (level.Objectives[i].Instruction.empty()) {
                Add(object, name + " objective " + std::to_string(i + 1) + " has no instruction");
            }
        }
        // With no players every index would be out of range, so the rest is skipped, including the
        // spawn point and reward checks.
        if (!players) {
            return; // reported once for the controller
        }
        // PlayerIndex counts from 0: with 2 players, 0 and 1 pass, while -1 and 2 are reported.
        if (level.PrimaryPlayer.PlayerIndex < 0 || level.PrimaryPlayer.PlayerIndex >= players) {
            Add(object, name + " primary player index " + std::to_string(level.PrimaryPlayer.PlayerIndex) +
                            " is not one of the " + std::to_string(players) + " players");
        }
        if (!level.PrimaryPlayer.SpawnPoint) {
            Add(object, name + " has no primary spawn point");
        }
        if (level.EnableSecondaryPlayers) {
            for (const PlayerSpawn& spawn : level.SecondaryPlayers) {
                // The clash with the primary player is tested only for an index in range, so one
                // spawn gives at most one finding about its index.
                if (spawn.PlayerIndex < 0 || spawn.PlayerIndex >= players) {
                    Add(object, name + " secondary player index " + std::to_string(spawn.PlayerIndex) +
                                    " is not one of the " + std::to_string(players) + " players");
                } else if (spawn.PlayerIndex == level.PrimaryPlayer.PlayerIndex) {
                    Add(object, name + " secondary player index " + std::to_string(spawn.PlayerIndex) +
                                    " is its primary player");
                }
                if (!spawn.SpawnPoint) {
                    Add(object, name + " secondary player " + std::to_string(spawn.PlayerIndex) +
                                    " has no spawn point");
                }
            }
        }
        if (level.EnableRewards) {
            if (level.LevelRewards.empty()) {
                Add(object, name + " enables rewards but defines none");
            }
            // Empty label slots do not count. With four slots of which one is empty, labels is 3,
            // so a level with 4 rewards is reported and one with 3 is not.
            const std::size_t labels = static_cast<std::size_t>(
                std::count_if(gc.Interface.RewardsText.begin(), gc.Interface.RewardsText.end(),
                              [](const engine::Ref<engine::Text>& text) { return static_cast<bool>(text); }));
            if (level.LevelRewards.size() > labels) {
                Add(object, name + " has " + std::to_string(level.LevelRewards.size()) +
                                " rewards but only " + std::to_string(labels) + " reward labels");
            }
        }
    }

    void Controller(const engine::GameObject& object, const Lumo_GameController& gc) {
        if (object.tag != "GameController") {
            Add(object, "the game controller is not tagged \"GameController\"");
        }
        if (gc.Levels.empty()) {
            Add(object, "the game controller has no levels");
        }
        if (gc.Players.empty()) {
            Add(object, "the game controller has no players");
        }
        for (std::size_t i = 0; i < gc.Players.size(); ++i) {
            if (!gc.Players[i].PlayerObject) {
                Add(object, "player " + std::to_string(i) + " has no player object");
            }
        }
        for (std::size_t i = 0; i < gc.Levels.size(); ++i) {
            Level(object, gc, gc.Levels[i], "level " + std::to_string(i + 1));
        }
        // The survival level is optional: without a level object it is skipped, so the "has no
        // level object" finding can arise for the numbered levels only.
        if (gc.SurvivalLevel.LevelObject) {
            Level(object, gc, gc.SurvivalLevel, "the survival level");
        }
    }

    std::string file;
    const SceneIndex& index;
    std::vector<Finding>& findings;
    std::set<std::string> reported;
};

} // namespace

Report CheckScenes(const std::filesystem::path& contentRoot) {
    Report report;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // Given an error code, a folder that cannot be opened yields an empty range instead of an
    // exception, and the run ends in the "no scenes" finding.
    for (const auto& entry : std::filesystem::directory_iterator(contentRoot / "scenes", ec)) {
        const std::string name = entry.path().filename().string();
        // The suffix is 11 characters long, so the size test drops a file whose name is nothing
        // but the suffix.
        if (name.size() > 11 && name.ends_with(".scene.json")) {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting gives the findings the same order on each run.
    std::sort(files.begin(), files.end());
    engine::World& world = engine::World::Require();
    for (const std::filesystem::path& file : files) {
        const std::string label = (contentRoot.filename() / "scenes" / file.filename()).generic_string();
        // Counted before loading, so a scene that fails to load is included in the total.
        ++report.scenes;
        engine::SceneData* staging = world.CreateScene("check", engine::SceneKind::Staging);
        try {
            const engine::SceneBuild build = engine::BuildSceneFile(file, *staging);
            const SceneIndex index(build.fileOrder);
            SceneChecker checker(label, index, report.findings);
            for (const engine::GameObject* object : build.fileOrder) {
                checker.Check(*object);
            }
        } catch (const std::exception& e) {
            report.findings.push_back({label, "", std::string("does not load: ") + e.what()});
        }
        // Reached both after a full check and after a caught exception, so no staging scene is
        // left over for the next file. The index and the checker are out of scope by now, so
        // neither outlives the objects it was made for.
        world.DiscardStagedScene(staging);
    }
    if (files.empty()) {
        report.findings.push_back({(contentRoot.filename() / "scenes").generic_string(), "", "no scenes"});
    }
    return report;
}

} // namespace contentcheck
