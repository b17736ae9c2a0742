// GameAutoplay: plays the whole game the way a person would, from the splash screen to the
// game-complete panel, by pressing the on-screen buttons through the UI input (by object path):
// the main menu, level selection, player selection and every level in turn (each by its route, as
// LevelAutoplay plays one), a retry of the first level that pays coins and "next" after the others,
// the game-complete panel after the last level, then the purchase of a player with the coins earned
// (the confirmation panel pressed too), that player on the last level, the survival level from the
// main menu, and a visit to the coin store that buys its cheapest item. Prompts are drawn as panels,
// so every answer is a button press as well; the store-review prompt and interstitial ads are
// closed whenever they come up.
//
// Every step prints one trace line ("autoplay: 12.3 s  MainMenu  ...", with the coins of the save)
// and has a time budget: a button that cannot be pressed, a screen that does not change or a level
// that is not won ends the run with the reason.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/lumo-game/LevelAutoplay.h"

class GameAutoplay {
public:
    explicit GameAutoplay(double timeLimitSeconds = 3600.0);

    // Before the first scene loads: prompts become panels that the run presses.
    void Prepare();
    // After every frame; true once the run is over (done, or failed with a reason).
    bool AfterFrame(double gameSeconds);
    bool Succeeded() const { return succeeded; }
    const std::string& Reason() const { return reason; }
    bool Finished() const { return finished; }

private:
    enum class Progress { Waiting, Done, Failed };
    struct Step {
        std::string what;                     // for the failure reason
        double budget = 30.0;                 // seconds of game time
        std::function<Progress(double)> tick; // game seconds since the step began
    };

    void Add(std::string what, double budget, std::function<Progress(double)> tick);
    // The plan grows as it goes: each level decides what follows it, so the steps appended are
    // always the next ones.
    void Append(std::vector<Step> steps);
    void Trace(const std::string& text) const;
    Step WaitScene(const std::string& scene);
    Step Press(const std::string& path);
    Step PlayLevel(int level);
    void AfterLevel(int level, int coinsBefore);
    void BuyPlayer(int levelNumber);
    void VisitStore();
    Progress FailWith(std::string why);

    double limit;
    std::vector<Step> plan;
    std::size_t current = 0;
    double stepStarted = -1.0;
    double now = 0.0;
    double sceneSince = 0.0;
    std::string scene;
    int sceneChanges = 0;
    int pressedAtChange = 0; // the scene change count at the last press
    bool retried = false;
    bool purchaseTried = false;
    int boughtPlayer = -1; // the player bought, or -1 (none yet, or none affordable)
    double previousFrame = 0.0;
    std::optional<LevelAutoplay> level;
    std::string storeItem; // the coin store's cheapest item, pressed on the visit
    int storePrice = 0;
    int storeCoinsBefore = 0;
    bool finished = false;
    bool succeeded = false;
    std::string reason;
    std::string failure; // set by a step that fails
};
