// IGameController: what the session object forwards to the game controller of the gameplay scene.
// The controller (game/gameplay) implements it on its component, so GameManager reaches it without
// including anything above the foundation.
#pragma once

class IGameController {
public:
    // Decides the level's fate after an objective or a loss; 0 for an objective, else the loss reason.
    virtual void CheckLevelStatus(int reasonIndex) = 0;
    virtual void SwitchPlayer(int index, bool active) = 0;

protected:
    ~IGameController() = default;
};
