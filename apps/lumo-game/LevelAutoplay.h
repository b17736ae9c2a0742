// LevelAutoplay: plays one level of the "GamePlay" scene by its route (the level's "AutoplayRoute"
// object, a RouteFollower that stays inactive in normal play) through the real input layer, and
// prints a readable trace: the level, each objective done, the result, the coins and the time.
#pragma once

#include <string>

class Lumo_GameController;

class LevelAutoplay {
public:
    // `level` counts from 1; 0 plays the survival level.
    explicit LevelAutoplay(int levelNumber, double timeLimitSeconds = 600.0)
        : level(levelNumber), limit(timeLimitSeconds) {}

    // Before the gameplay scene loads: the session a level-selection screen would leave.
    void PrepareSession() const;
    // After every frame; true once the level is settled (won, lost, or the route gave up).
    bool AfterFrame(double gameSeconds);
    bool Won() const { return won; }
    const std::string& Reason() const { return reason; }

private:
    void StartRoute(Lumo_GameController& controller);

    int level;
    double limit;
    bool routeStarted = false;
    int objectivesSeen = 0;
    bool done = false;
    bool won = false;
    std::string reason;
    double routeEndedAt = -1.0;
};
