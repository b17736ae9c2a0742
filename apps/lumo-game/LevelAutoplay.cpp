/*
 * Plays one level by switching on the route stored under the level's object, then watching the
 * game controller frame by frame until there is a verdict. PrepareSession has to run before the
 * gameplay scene loads, because it fills the session that the scene starts from. AfterFrame waits
 * for a controller, starts the route once, reports newly completed objectives and settles on a
 * result or a timeout. Once `done` is set, later calls return true without looking at the scene
 * again.
 */
#include "apps/lumo-game/LevelAutoplay.h"

#include <cstdio>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Text.h"
#include "game/delivery/RouteFollower.h"
#include "game/foundation/GameManager.h"
#include "game/foundation/SaveData.h"
#include "game/gameplay/Lumo_GameController.h"

namespace {

// A panel that was never assigned counts as hidden, and so does one under an inactive parent.
bool Shown(const engine::Ref<engine::GameObject>& panel) {
    return panel && panel->activeInHierarchy();
}

// The route of a level: its "AutoplayRoute" object, a direct child of the level's object.
RouteFollower* RouteOf(engine::GameObject& levelObject) {
    for (engine::Transform* child : levelObject.transform().Children()) {
        if (child->gameObject().name == "AutoplayRoute") {
            child->gameObject().SetActive(true);
            return child->gameObject().GetComponent<RouteFollower>();
        }
    }
    return nullptr;
}

} // namespace

// Level 0 gives survival mode with CurrentLevel 1, so the session never holds a number below 1;
// level 3 gives level mode with CurrentLevel 3.
void LevelAutoplay::PrepareSession() const {
    GameManager& session = GameManager::Instance();
    session.SessionStartScene = Scenes::LevelSelection;
    session.CurrentLevel = level < 1 ? 1 : level;
    session.CurrentGameMode = level < 1 ? GameMode::SurvivalMode : GameMode::LevelMode;
}

void LevelAutoplay::StartRoute(Lumo_GameController& controller) {
    routeStarted = true;
    const bool survival = level < 1;
    // Levels count from 1 but the array from 0, so level 3 reads Levels[2]. The survival data
    // stands apart and needs no index.
    const LevelData& data = survival
                                ? controller.SurvivalLevel
                                : controller.Levels[static_cast<std::size_t>(controller.currentLevel - 1)];
    std::printf("autoplay: level %s \"%s\", %zu objective%s%s\n",
                survival ? "survival" : std::to_string(controller.currentLevel).c_str(),
                data.LevelName.c_str(), data.Objectives.size(), data.Objectives.size() == 1 ? "" : "s",
                data.EnableTimer ? (", countdown " + std::to_string(data.TotalSeconds()) + " s").c_str()
                                 : "");
    engine::GameObject* object = data.LevelObject.Get();
    RouteFollower* route = object != nullptr ? RouteOf(*object) : nullptr;
    if (route == nullptr) {
        done = true;
        reason = "the level has no AutoplayRoute with a RouteFollower";
    }
}

bool LevelAutoplay::AfterFrame(double gameSeconds) {
    if (done) {
        return true;
    }
    auto* controller = engine::FindObjectOfType<Lumo_GameController>();
    if (controller == nullptr) {
        return false; // the scene is still on its way
    }
    if (!routeStarted) {
        // Playing on in the wrong level would report its result as this one's. Survival has no
        // number to compare.
        if (level >= 1 && controller->currentLevel != level) {
            done = true;
            reason = "the scene played level " + std::to_string(controller->currentLevel) + ", not " +
                     std::to_string(level);
            return true;
        }
        StartRoute(*controller);
        if (done) {
            return true;
        }
    }
    const LevelData* data = level < 1
                                ? &controller->SurvivalLevel
                                : &controller->Levels[static_cast<std::size_t>(controller->currentLevel - 1)];
    // Several objectives may complete in one frame: with 1 seen and 3 completed, this prints 2 and
    // 3. The index check leaves the text empty if the count outruns the list.
    while (objectivesSeen < controller->CompletedObjectives) {
        const auto k = static_cast<std::size_t>(objectivesSeen);
        std::printf("autoplay: objective %d/%d done at %.1f s: %s\n", objectivesSeen + 1,
                    controller->TotalObjectives, gameSeconds,
                    k < data->Objectives.size() ? data->Objectives[k].Instruction.c_str() : "");
        ++objectivesSeen;
    }
    const GamePlayUI& ui = controller->Interface;
    if (controller->EndSequenceFinished() || Shown(ui.LevelComplete) || Shown(ui.GameComplete) ||
        Shown(ui.LevelFailed)) {
        // Returning here also keeps the time limits below from ending a level whose result is
        // already on its way.
        if (!controller->EndSequenceFinished()) {
            return false; // the panels come at the end of the win or loss delay
        }
        done = true;
        // A win is the absence of the failure panel, so this holds only after the end sequence has
        // finished.
        won = !Shown(ui.LevelFailed);
        if (!won) {
            reason = ui.ReasonText ? "the level was lost: " + ui.ReasonText->text : "the level was lost";
        }
        const SaveData* save = SaveData::Instance.Get().get();
        const int coins = save != nullptr ? save->Coins : 0;
        std::printf(
            "autoplay: result %s, %d/%d objectives, clock %s, %d coins in the save, %.1f s of game time\n",
            won ? "won" : "lost", controller->CompletedObjectives, controller->TotalObjectives,
            controller->currentTime.empty() ? "off" : controller->currentTime.c_str(), coins, gameSeconds);
        return true;
    }
    auto* route = engine::FindObjectOfType<RouteFollower>();
    // Keeps the first moment the route was seen finished; a negative value means it has not ended
    // yet.
    if (route != nullptr && route->Finished() && routeEndedAt < 0.0) {
        routeEndedAt = gameSeconds;
    }
    // The last objective may still need time to register, so a finished route gets 30 seconds: one
    // that ended at 95 s fails only after 125 s.
    if (routeEndedAt >= 0.0 && gameSeconds - routeEndedAt > 30.0) {
        done = true;
        reason = "the route ended at " + std::to_string(static_cast<int>(routeEndedAt)) +
                 " s without a result (" + std::to_string(controller->CompletedObjectives) + " of " +
                 std::to_string(controller->TotalObjectives) + " objectives)";
    } else if (gameSeconds > limit) {
        done = true;
        reason = "no result after " + std::to_string(static_cast<int>(limit)) + " s (route at step " +
                 (route != nullptr ? std::to_string(route->CurrentStep()) : std::string("?")) + ")";
    }
    return done;
}
