// The fixture of the gameplay tests: the shipped "GamePlay" scene (or an edited copy) in a scratch
// content folder with empty destination scenes, a session set up as the menus would leave it, and a
// recorder of what the controller asked of the advertising and store layers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/data/Json.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/Enums.h"
#include "game/gameplay/Lumo_GameController.h"
#include "tests/game/support/GameTestSupport.h"

namespace gameplaytest {

using Request = Lumo_GameController::Request;

// content/scenes/GamePlay.scene.json of the repository, parsed.
engine::JsonValue ShippedGamePlay();
// The fields of the scene's game controller.
engine::JsonValue& ControllerFields(engine::JsonValue& scene);
// Removes the object with this id (and nothing else) from the scene.
void RemoveObject(engine::JsonValue& scene, const std::string& id);
// A plain level: `objectives` objectives without markers, optional countdown, rewards as given.
engine::JsonValue PlainLevel(int objectives, int minutes = 0, int seconds = 0, bool timer = false,
                             engine::JsonValue rewards = engine::JsonValue::array());
// A coin reward entry with the given windows ((min, max) -> amount).
engine::JsonValue CoinReward(std::initializer_list<std::pair<std::pair<float, float>, int>> windows);

struct Session {
    Session(Scenes from_ = Scenes::LevelSelection, int level_ = 1, int player_ = 1,
            GameMode mode_ = GameMode::LevelMode, bool withSound_ = false)
        : from(from_), level(level_), player(player_), mode(mode_), withSound(withSound_) {}
    Scenes from;
    int level;
    int player;
    GameMode mode;
    bool withSound;                    // the shipped sound controller, kept from a boot scene
    std::function<void()> beforeScene; // runs just before the gameplay scene loads
};

// An object of the loaded scenes, active in the hierarchy.
bool Shown(const std::string& path);

class Gameplay : public ::testing::Test {
protected:
    Gameplay();

    // Loads the (edited) scene with the session set up; the controller's requests are recorded
    // from then on.
    void Play(const Session& session = {});
    Lumo_GameController& GC() const;
    bool Press(const std::string& path) const; // below "GamePlayCanvas/"
    void DismissBrief();
    // Reports objectives through the session, as the world's triggers do.
    static void Complete(int objectives = 1);
    int Count(Request request) const;
    int Count(Request request, int argument) const;
    // Runs until the end sequence has run its course (or `seconds` ran out).
    void RunEndSequence(double seconds = 400.0);
    std::string ActiveScene() const;
    // Engine errors of this run, without those of the mediation layer (absent from this build).
    std::vector<std::string> Errors() const;

    engine::JsonValue scene = ShippedGamePlay();
    gametest::ScratchContent content;
    std::unique_ptr<engine::testkit::TestWorld> t;
    std::vector<std::pair<Request, int>> requests;
};

} // namespace gameplaytest
